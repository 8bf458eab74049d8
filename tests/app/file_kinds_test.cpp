// The kinds of files a user may name as output, input or settings file, through the built
// program: written, read or refused as a careful command-line tool would.

#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include <sys/sysmacros.h>

namespace ql {
namespace {

using namespace test;

// One photo post with a GUID tag (the crop keeps it) and the tag "dog" (found only when the
// search looks at tags).
const std::string kBackup =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr><posts>"
    "<post type=\"photo\" url=\"u\" url-with-slug=\"s\"><photo-caption>cat</photo-caption>"
    "<photo-url max-width=\"1280\">http://m/a_1280.jpg</photo-url>"
    "<tag>dog</tag><tag>0f8fad5b-d9cb-469f-a165-70867728950e</tag></post>"
    "<post type=\"text\"/></posts></tumblr>";
// What the batch mode is expected to write for kBackup: the photo post alone, with no newline at
// its end. The tests compare whole outputs with it, so a change to the photo URL in kBackup has to
// be made here too.
const std::string kPost = "[URL=http://m/a_1280.jpg]http://m/a_1280.jpg[/URL]";

enum class Kind { Regular, Fifo, CharDevice, Folder, Missing };

// Uses stat, which follows links: a link counts as what it points to, and a dangling link as
// Missing, like a path that does not exist. Kinds not in the enum, such as a socket, also give
// Missing.
Kind KindOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return Kind::Missing;
    if (S_ISREG(info.st_mode))
        return Kind::Regular;
    if (S_ISFIFO(info.st_mode))
        return Kind::Fifo;
    if (S_ISCHR(info.st_mode))
        return Kind::CharDevice;
    return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Missing;
}

// Follows links as KindOf does. A failed stat is not reported: the structure starts zeroed, so a
// path that does not exist should be ruled out by an earlier check of its kind.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info;
}

class FileKindsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The program may run as nobody: it must reach the folders and read the input.
        ASSERT_EQ(chmod(work_.Path().c_str(), 0777), 0);
        // The mode is set outright, because the programs run as nobody also have to get through
        // the home folder to their settings.
        ASSERT_EQ(chmod(home_.Path().c_str(), 0777), 0);
        WriteFile(In(), kBackup);
        ASSERT_EQ(chmod(In().c_str(), 0644), 0);
    }

    std::string In() const { return work_.File("in.xml"); }

    // The users to run the program as: the test's own, and nobody when the test runs as root.
    static std::vector<bool> Users() {
        // The test's own user comes first, so where a test reuses one output, the run as nobody
        // meets the file that the first run left.
        return geteuid() == 0 ? std::vector<bool>{false, true} : std::vector<bool>{false};
    }
    // The owner a file made for the program's user gets: nobody's when the test runs as root, so
    // that a run as root shows the owner kept.
    static uid_t FileOwner() { return geteuid() == 0 ? kNobody : geteuid(); }

    // Why the runs as nobody cannot be made here; empty when they can (or the test is not root's).
    std::string WhyNobodyCannotRunHere() const {
        return WhyNobodyCannotRun(QUIVERLEAF_PROGRAM, {work_.Path(), home_.Path()});
    }

    // Only the input, the search and the output vary; the other two arguments are the same for
    // every run, so results can be compared with the one constant kPost.
    RunResult Batch(const std::string& in, const std::string& out, bool asNobody,
                    const std::string& search = "") {
        return RunProgram(QUIVERLEAF_PROGRAM, {in, "17", search, "0", out}, home_, asNobody);
    }
    RunResult Crop(const std::string& in, const std::string& out, bool asNobody) {
        return RunProgram(QUIVERLEAF_PROGRAM, {"--crop", in, out}, home_, asNobody);
    }

    TempDir home_;
    TempDir work_;
};

// What a run leaves at the output path, and whether it succeeded.
struct OutputCase {
    // Shown in failure messages, but also read by the test: a name containing "link" makes it
    // require that the output path is still a symbolic link after the run. Keep that word out of
    // the names of other cases.
    const char* what;
    // Makes the output in folder; gives the path to name on the command line.
    std::function<std::string(const std::string& folder)> make;
    // The run succeeds (privileged: as root).
    std::function<bool(bool privileged)> succeeds;
    Kind kindAfter;             // of the path, links followed
    // Looked for only when the run is refused. Left empty it matches every message, so a case that
    // can fail should give a text.
    const char* errorPart = ""; // in the message of a refused write
    // Counts only where kindAfter is Regular. It is false where the run itself creates the file,
    // which then belongs to whoever ran the program.
    bool ownedByUser = true;    // the file after belongs to the user it belonged to
    bool inPlace = false;       // for an ordinary user, the same file (inode) was written
    bool onlyAsRoot = false;    // mknod needs root
};

// Makes an existing output whose content, "previous", is what the test expects to find again after
// a refused write. As root the file is handed to nobody, so the run as nobody owns it and the run
// as root has an owner to keep.
std::string MakeRegular(const std::string& folder, const std::string& name, mode_t mode) {
    const std::string path = folder + "/" + name;
    WriteFile(path, "previous");
    // Set separately so that the mode is exact whatever the umask and the way the file was
    // created.
    chmod(path.c_str(), mode);
    if (geteuid() == 0) {
        // The result is taken only to quiet the warning for ignoring it; if the call fails, the
        // owner checks in the tests fail.
        [[maybe_unused]] const int owned = chown(path.c_str(), kNobody, kNobody);
    }
    return path;
}

// Each make is called once for every user and program mode, each time in a new empty folder, so
// the fixed names such as out.txt never collide.
std::vector<OutputCase> OutputCases() {
    auto always = [](bool) { return true; };
    return {
        {"regular file", [](const std::string& f) { return MakeRegular(f, "out.txt", 0640); }, always,
         Kind::Regular},
        {"symbolic link",
         [](const std::string& f) {
             MakeRegular(f, "target.txt", 0644);
             // A relative target is resolved from the link's own folder, so this reaches the
             // target.txt made just before.
             std::filesystem::create_symlink("target.txt", f + "/out.txt");
             return f + "/out.txt";
         },
         always, Kind::Regular},
        {"dangling symbolic link",
         [](const std::string& f) {
             std::filesystem::create_symlink(f + "/target.txt", f + "/out.txt");
             return f + "/out.txt";
         },
         always, Kind::Regular, "", false},
        {"FIFO with a reader",
         [](const std::string& f) {
             const std::string path = f + "/out.fifo";
             mkfifo(path.c_str(), 0666);
             // mkfifo is subject to the umask: with 022, 0666 would become 0644 and nobody could
             // not write to the FIFO. The chmod gives the full mode.
             chmod(path.c_str(), 0666);
             return path;
         },
         always, Kind::Fifo},
        {"character device",
         [](const std::string& f) {
             const std::string path = f + "/null";
             mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3));
             chmod(path.c_str(), 0666);
             return path;
         },
         always, Kind::CharDevice, "", true, false, true},
        {"/dev/null", [](const std::string&) { return std::string("/dev/null"); }, always, Kind::CharDevice,
         "", false},
        {"folder",
         [](const std::string& f) {
             // A folder cannot be opened for writing even by root, so this case fails for both
             // users.
             std::filesystem::create_directory(f + "/out");
             return f + "/out";
         },
         [](bool) { return false; }, Kind::Folder, "Is a directory", false},
        {"read-only file", [](const std::string& f) { return MakeRegular(f, "out.txt", 0444); },
         [](bool privileged) { return privileged; }, Kind::Regular, "Permission denied"},
        {"writable file in a folder the user may not write",
         [](const std::string& f) {
             const std::string path = MakeRegular(f, "out.txt", 0666);
             // Comes after the file is made, since it closes the folder to new entries. No
             // temporary file can then be created beside the output and renamed over it, so an
             // ordinary user's run has to write into the existing file. Root is not held by the
             // mode, which is why the inode is compared only for ordinary users.
             chmod(f.c_str(), 0555);
             return path;
         },
         always, Kind::Regular, "", true, true},
    };
}

TEST_F(FileKindsTest, OutputsAreWrittenAsAShellRedirectWouldAndRegularFilesAtomically) {
    if (const std::string why = WhyNobodyCannotRunHere(); !why.empty())
        GTEST_SKIP() << why;
    const bool root = geteuid() == 0;
    // The reference: what the crop writes to a plain new file.
    ASSERT_EQ(Crop(In(), work_.File("reference.xml"), false).exitCode, 0);
    const std::string cropped = ReadFile(work_.File("reference.xml"));
    // Runs on across cases, so every run has its own folder: as root the first case takes case0 to
    // case3 (two users, two modes) and the second starts at case4. As an ordinary user the first
    // takes case0 and case1.
    int folderNumber = 0;
    for (const OutputCase& c : OutputCases()) {
        if (c.onlyAsRoot && !root)
            continue;
        for (bool asNobody : Users()) {
            for (bool crop : {false, true}) {
                const std::string folder = work_.File("case" + std::to_string(folderNumber++));
                std::filesystem::create_directory(folder);
                ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
                const std::string out = c.make(folder);
                const std::string what = std::string(c.what) + (asNobody ? " as an ordinary user" : "") +
                                         (crop ? " by --crop" : " by the batch mode");
                const bool isFifo = KindOf(out) == Kind::Fifo;
                // Opened before the run, because a program opening a FIFO for writing waits until
                // there is a reader. O_NONBLOCK lets this opening return at once although there is
                // no writer yet.
                const int reader = isFifo ? open(out.c_str(), O_RDONLY | O_NONBLOCK) : -1;
                const ino_t inodeBefore = StatOf(out).st_ino;

                const RunResult run = crop ? Crop(In(), out, asNobody) : Batch(In(), out, asNobody);
                // Only a run that really keeps root's rights counts as privileged. For the
                // read-only file this gives success for root itself, and failure for nobody and
                // for an ordinary tester.
                const bool succeeds = c.succeeds(root && !asNobody);
                const std::string expected = crop ? cropped : kPost;
                EXPECT_EQ(run.exitCode, succeeds ? 0 : 1) << what << ": " << run.err;
                EXPECT_EQ(KindOf(out), c.kindAfter) << what;
                if (isFifo) {
                    // Nothing reads while the program runs, so the whole output has to fit in the
                    // pipe and is then taken by one read. A much larger kBackup could leave the
                    // program waiting on a full pipe.
                    char buffer[65536];
                    const ssize_t got = read(reader, buffer, sizeof buffer);
                    // A failed read gives -1; raising it to 0 makes an empty string that fails the
                    // comparison, rather than a huge size.
                    EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max<ssize_t>(got, 0))), expected)
                        << what;
                    close(reader);
                }
                if (c.kindAfter == Kind::Regular) {
                    // A refused write must leave the old content whole, neither emptied nor partly
                    // overwritten.
                    EXPECT_EQ(ReadFile(out), succeeds ? expected : "previous") << what;
                }
                if (c.kindAfter == Kind::Regular && c.ownedByUser) {
                    EXPECT_EQ(StatOf(out).st_uid, FileOwner()) << what;
                }
                if (!succeeds) {
                    EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << what << ": " << run.err;
                }
                if (c.inPlace && (asNobody || !root)) {
                    EXPECT_EQ(StatOf(out).st_ino, inodeBefore) << what << ": written in place";
                }
                if (std::string(c.what).find("link") != std::string::npos) {
                    EXPECT_TRUE(std::filesystem::is_symlink(out)) << what << ": the link stays";
                }
                // Opens the folder that one case set to 0555 again, as an ordinary user could not
                // remove its entries otherwise.
                chmod(folder.c_str(), 0777);
                // A name starting with a dot is taken for a temporary file left by the write;
                // rfind with position 0 matches only at the start of the name.
                for (const auto& entry : std::filesystem::directory_iterator(folder))
                    EXPECT_NE(entry.path().filename().string().rfind('.', 0), 0u)
                        << what << ": left " << entry.path();
            }
        }
    }
}

TEST_F(FileKindsTest, ReplacingAFileKeepsItsModeAndGroup) {
    if (const std::string why = WhyNobodyCannotRunHere(); !why.empty())
        GTEST_SKIP() << why;
    // 0604 is a mode that a new file would hardly get by itself: 0666 under the umask 022 gives
    // 0644. A replacement that forgot to copy the mode would therefore show.
    const std::string out = MakeRegular(work_.Path(), "out.txt", 0604);
    for (bool asNobody : Users()) {
        ASSERT_EQ(Batch(In(), out, asNobody).exitCode, 0);
        // The mask drops the file type and keeps the permission bits: 0100604 becomes 0604.
        EXPECT_EQ(StatOf(out).st_mode & 07777, 0604u);
        EXPECT_EQ(StatOf(out).st_uid, FileOwner());
        EXPECT_EQ(StatOf(out).st_gid, geteuid() == 0 ? kNobody : getegid());
    }
}

TEST_F(FileKindsTest, StandardOutputNamedAsTheOutputIsWrittenNotReplaced) {
    const RunResult run = Batch(In(), "/dev/stdout", false);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kPost);
    // Had a run put a regular file in place of the device, this would give Regular.
    EXPECT_EQ(KindOf("/dev/null"), Kind::CharDevice);
}

TEST_F(FileKindsTest, InputsThatAreNotFilesAreRefusedAndPipesAreReadAsStreams) {
    const std::string folder = work_.File("folder");
    std::filesystem::create_directory(folder);
    const std::string fifo = work_.File("in.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const std::string link = work_.File("link.xml");
    std::filesystem::create_symlink(In(), link);
    const struct {
        std::string path;
        bool read;
    } cases[] = {
        {In(), true}, {link, true}, {fifo, true}, {folder, false}, {"/dev/zero", false}, {"/dev/null", false},
    };
    for (const auto& c : cases) {
        for (bool crop : {false, true}) {
            const std::string out = work_.File("out.xml");
            // Removes the output of the run before, so that the existence checks below speak of
            // this run alone.
            std::filesystem::remove(out);
            // A writer for the FIFO; released by an opening of our own should the run never read.
            std::thread writer;
            if (c.path == fifo) {
                // Opening a FIFO for writing blocks until someone opens it for reading, so it
                // needs a thread of its own. A FIFO keeps nothing between runs, so each mode gets
                // a new writer.
                writer = std::thread([&] {
                    const int fd = open(fifo.c_str(), O_WRONLY);
                    [[maybe_unused]] const ssize_t written = write(fd, kBackup.data(), kBackup.size());
                    close(fd);
                });
            }
            const RunResult run = crop ? Crop(c.path, out, false) : Batch(c.path, out, false);
            if (writer.joinable()) {
                // Frees a writer still waiting in open, and returns at once if there is none. It
                // is closed only after the join, since writing to a pipe without readers would end
                // the test by SIGPIPE.
                const int release = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
                writer.join();
                close(release);
            }
            const std::string what = c.path + (crop ? " by --crop" : " by the batch mode");
            EXPECT_EQ(run.exitCode, c.read ? 0 : 1) << what << ": " << run.err;
            if (c.read) {
                EXPECT_EQ(std::filesystem::exists(out), true) << what;
            } else {
                // The modes differ in their first line only: for /dev/zero, --crop says "Can't
                // parse XML file.", an empty line, then "/dev/zero is not a file."
                const std::string lead = crop ? "Can't parse XML file." : "Can't parse XML.";
                // The batch mode reads a folder as a backup folder of JSON post files.
                const std::string reason = !crop && c.path == folder
                                               ? "Can't read the Tumblr backup.\n\nThe folder " + folder +
                                                     " holds no post file (*.json).\n"
                                               : lead + "\n\n" + c.path + " is not a file.\n";
                EXPECT_EQ(run.err, reason) << what;
                EXPECT_FALSE(std::filesystem::exists(out)) << what;
            }
        }
    }
}

TEST_F(FileKindsTest, EverySettingsFileThatCannotBeReadGivesOneNoteAndTheInitialValues) {
    if (const std::string why = WhyNobodyCannotRunHere(); !why.empty())
        GTEST_SKIP() << why;
    const std::string config = home_.Path() + "/config/Fernhollow";
    const std::string settings = config + "/Quiverleaf.ini";
    std::filesystem::create_directories(config);
    ASSERT_EQ(chmod((home_.Path() + "/config").c_str(), 0777), 0);
    ASSERT_EQ(chmod(config.c_str(), 0777), 0);
    auto note = [&](const std::string& reason) {
        return "Can't read the settings file " + settings + ": " + reason +
               ". Every setting keeps its initial value.\n";
    };
    // In these cases "dog" is still found, which shows that Search Where=1 was kept although the
    // label was refused; with the initial value 0 the output would be empty.
    const std::string labelNote =
        "The stored value of \"Default MORE Label\" is not text; it and the settings "
        "after it keep their initial values.\n";
    // The search finds "dog" only in tags: the default scope (2, caption and tags) finds it, the
    // initial value (0, captions only) does not.
    const struct {
        const char* what;
        std::function<void()> make;
        std::string err;
        bool found;
        // Needed where the refusal comes from the file's mode, because root can read a file of
        // mode 0.
        bool asNobody = false;
    } cases[] = {
        {"no file", [] {}, "", true},
        {"regular file", [&] { WriteFile(settings, "[General]\nSearch%20Where=1\n"); }, "", true},
        {"symbolic link to a file",
         [&] {
             // The value 0 tells a link that was followed from one that was ignored: without a
             // settings file the default scope would find "dog".
             WriteFile(config + "/real.ini", "[General]\nSearch%20Where=0\n");
             std::filesystem::create_symlink("real.ini", settings);
         },
         "", false},
        {"folder", [&] { std::filesystem::create_directory(settings); }, note("it is not a file"), false},
        {"FIFO without a writer", [&] { mkfifo(settings.c_str(), 0666); }, note("it is not a file"), false},
        {"link to a device", [&] { std::filesystem::create_symlink("/dev/zero", settings); },
         note("it is not a file"), false},
        {"dangling link", [&] { std::filesystem::create_symlink(config + "/gone.ini", settings); },
         note("it is a link to a file that does not exist"), false},
        {"loop of links", [&] { std::filesystem::create_symlink(settings, settings); },
         note("Too many levels of symbolic links"), false},
        {"unreadable file",
         [&] {
             WriteFile(settings, "[General]\nSearch%20Where=1\n");
             chmod(settings.c_str(), 0);
         },
         note("Permission denied"), false, true},
        {"label with a bare comma",
         [&] { WriteFile(settings, "[General]\nSearch%20Where=1\nDefault%20MORE%20Label=a, b\n"); },
         labelNote, true},
        {"label with a Latin-1 byte",
         [&] { WriteFile(settings, "[General]\nSearch%20Where=1\nDefault%20MORE%20Label=caf\xE9\n"); },
         labelNote, true},
        {"label as a stored variant",
         [&] {
             // The doubled backslashes put the escapes into the file as text, for the program's
             // settings reader to meet.
             WriteFile(settings, "[General]\nSearch%20Where=1\nDefault%20MORE%20Label=@Variant("
                                 "\\0\\0\\0\\x7f\\0\\0\\0\\x3zz)\n");
         },
         note("it is damaged"), false},
    };
    const std::string out = work_.File("out.txt");
    for (const auto& c : cases) {
        // Clears what the last case left, since creating a link, folder or FIFO fails where the
        // name exists. remove_all removes a link itself and not its target, so the link to
        // /dev/zero is harmless.
        for (const auto& entry : std::filesystem::directory_iterator(config))
            std::filesystem::remove_all(entry.path());
        c.make();
        if (c.asNobody && geteuid() != 0 && access(settings.c_str(), R_OK) == 0)
            continue; // the user reads every file
        const RunResult run = Batch(In(), out, c.asNobody, "dog");
        // A settings file that cannot be read is no reason to fail: the status stays 0 and only
        // the note tells of it. A search without a match also succeeds, with an empty output.
        EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_EQ(ReadFile(out), c.found ? kPost : "") << c.what;
        std::filesystem::remove(out);
    }
}

} // namespace
} // namespace ql
