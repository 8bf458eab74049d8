#include "tests/support/test_support.h"

#include "services/files/atomic_file.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ql {
namespace {

using namespace test;

size_t EntriesIn(const std::string& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST(AtomicFileTest, WritesExactBytesAndReplaces) {
    TempDir dir;
    std::string path = dir.File("out.txt");
    Status status;
    const std::string text("\xD0\x9A\xD0\xBE\xD1\x82\r\nline\0two", 16); // UTF-8, no byte-order mark
    ASSERT_TRUE((status = WriteTextFile(path, text))) << status.ErrorText();
    EXPECT_EQ(ReadFile(path), text);
    ASSERT_TRUE((status = WriteTextFile(path, "short")));
    EXPECT_EQ(ReadFile(path), "short");
    ASSERT_TRUE((status = WriteTextFile(path, "")));
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "no temporary file is left behind";
}

TEST(AtomicFileTest, FailuresLeaveTheOldFileAndNoLeftovers) {
    TempDir dir;
    std::string path = dir.File("out.txt");
    WriteFile(path, "precious");
    {
        AtomicFile file(path);
        Status status;
        ASSERT_TRUE((status = file.Open()));
        ASSERT_TRUE(file.Write("half", 4));
        // abandoned without Commit, as when a write fails halfway
    }
    EXPECT_EQ(ReadFile(path), "precious");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);

    Status status;
    EXPECT_FALSE((status = WriteTextFile(dir.File("missing/out.txt"), "x")));
    EXPECT_NE(status.ErrorText().find("missing/out.txt"), std::string::npos) << status.ErrorText();

    std::filesystem::create_directory(dir.File("folder"));
    EXPECT_FALSE((status = WriteTextFile(dir.File("folder"), "x"))) << "a folder is not replaced by a file";
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

TEST(AtomicFileTest, KeepsPermissionsAndWritesThroughLinks) {
    TempDir dir;
    std::string path = dir.File("out.txt");
    WriteFile(path, "old");
    chmod(path.c_str(), 0640);
    Status status;
    ASSERT_TRUE((status = WriteTextFile(path, "new")));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    std::string link = dir.File("link.txt");
    std::filesystem::create_symlink(path, link);
    ASSERT_TRUE((status = WriteTextFile(link, "through the link")));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(path), "through the link");
}

// Whether a hidden temporary file of an atomic write stands in folder.
bool HasTemporaryFile(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".out.txt.", 0) == 0)
            return true;
    return false;
}

// A child process that opens an atomic write of folder/out.txt, writes to it and waits there
// before Commit, with the given signal ignored first (SIG_DFL: left alone). Gives the child once
// it has written, or -1 when it failed to.
pid_t ChildHoldingATemporaryFile(const std::string& folder, int ignoredSignal,
                                 AtomicFile::Temporary temporary = AtomicFile::Temporary::Named) {
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        if (ignoredSignal != 0)
            std::signal(ignoredSignal, SIG_IGN);
        AtomicFile file(folder + "/out.txt", temporary);
        Status status;
        const std::string piece(1 << 20, 'x');
        if (!(status = file.Open()) || !file.Write(piece.data(), piece.size()) ||
            write(ready[1], "w", 1) != 1)
            _exit(3);
        // Waits for the signal in sigsuspend rather than pause: ThreadSanitizer delivers a
        // signal's handler only inside a call it watches, and it does not watch pause.
        sigset_t none;
        sigemptyset(&none);
        for (;;)
            sigsuspend(&none);
    }
    close(ready[1]);
    char written = 0;
    const bool wrote = child > 0 && read(ready[0], &written, 1) == 1;
    close(ready[0]);
    if (child > 0 && !wrote) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    return wrote ? child : -1;
}

// SIGKILL cannot be caught: only a temporary file that has no name leaves nothing behind it, for
// a new file as for one replaced.
TEST(AtomicFileTest, AProcessKilledWhileItWritesLeavesNoTemporaryFile) {
    for (const bool replacing : {true, false}) {
        TempDir dir;
        if (replacing)
            WriteFile(dir.File("out.txt"), "previous");
        const pid_t child =
            ChildHoldingATemporaryFile(dir.Path(), 0, AtomicFile::Temporary::UnnamedWherePossible);
        ASSERT_GT(child, 0);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(EntriesIn(dir.Path()), replacing ? 1u : 0u) << "replacing: " << replacing;
        if (replacing)
            EXPECT_EQ(ReadFile(dir.File("out.txt")), "previous");
    }
}

// Where the file system refuses a file without a name, the named temporary file does the same
// work: it replaces the file with its mode kept, or makes a new one as the umask says.
TEST(AtomicFileTest, TheNamedTemporaryFileReplacesAndKeepsTheMode) {
    TempDir dir;
    const std::string path = dir.File("out.txt");
    WriteFile(path, "old");
    chmod(path.c_str(), 0640);
    const auto write = [](const std::string& target, std::string_view bytes) {
        AtomicFile file(target, AtomicFile::Temporary::Named);
        Status status;
        if (!(status = file.Open()) || !(status = file.Write(bytes.data(), bytes.size())))
            return status;
        return file.Commit();
    };
    Status status;
    ASSERT_TRUE((status = write(path, "new"))) << status.ErrorText();
    EXPECT_EQ(ReadFile(path), "new");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    const mode_t mask = umask(027);
    status = write(dir.File("fresh.txt"), "fresh");
    umask(mask);
    ASSERT_TRUE(status) << status.ErrorText();
    ASSERT_EQ(stat(dir.File("fresh.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(EntriesIn(dir.Path()), 2u) << "no temporary file is left behind";
}

TEST(AtomicFileTest, ASignalThatEndsTheProcessRemovesTheTemporaryFile) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        WriteFile(dir.File("out.txt"), "previous");
        const pid_t child = ChildHoldingATemporaryFile(dir.Path(), 0);
        ASSERT_GT(child, 0) << strsignal(signal);
        ASSERT_TRUE(HasTemporaryFile(dir.Path())) << strsignal(signal);
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "the usual status of " << strsignal(signal);
        EXPECT_FALSE(HasTemporaryFile(dir.Path())) << strsignal(signal);
        EXPECT_EQ(ReadFile(dir.File("out.txt")), "previous");
    }
}

TEST(AtomicFileTest, ASignalTheProcessIgnoresIsLeftIgnored) {
    TempDir dir;
    const pid_t child = ChildHoldingATemporaryFile(dir.Path(), SIGHUP); // as under nohup
    ASSERT_GT(child, 0);
    ASSERT_TRUE(HasTemporaryFile(dir.Path()));
    kill(child, SIGHUP);
    kill(child, SIGTERM); // an ignored signal is dropped as it is sent: only this one counts
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "SIGHUP did not end it";
    EXPECT_FALSE(HasTemporaryFile(dir.Path()));
}

} // namespace
} // namespace ql
