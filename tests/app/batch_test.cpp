/*
 * Runs the built program as a process of its own and compares its exit code, its two output
 * streams and the files it leaves with exact expected texts. The fixture gives each test two fresh
 * folders: one holds the settings the program sees, the other the inputs and outputs. A test
 * writes its input, and sometimes a settings file, before calling Run; several runs in one test
 * share both folders, so what one run leaves is there for the next. Exit code 0 stands for a
 * written post, 1 for an input or output that failed, 2 for wrong arguments.
 */
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

using namespace test;

// Runs the built program with its own temporary settings and data folders.
class BatchTest : public ::testing::Test {
  protected:
    // The settings folder is the same for each call within a test, so a settings file planted
    // before one run is read by the later ones too. asOrdinaryUser matters when the tests run as
    // root, for whom file permissions would not count.
    RunResult Run(const std::vector<std::string>& arguments, const std::string& program = QUIVERLEAF_PROGRAM,
                  bool asOrdinaryUser = false) {
        return RunProgram(program, arguments, home_, asOrdinaryUser);
    }

    // Only the path is made here, not the folders: a test that plants settings first creates
    // config/Fernhollow, and a test that expects nothing stored can check that the file is absent.
    std::string SettingsFile() const { return home_.Path() + "/config/Fernhollow/Quiverleaf.ini"; }

    // Two posts with three pictures, a in the first post and b and c in the second. The picture
    // methods used below write the last post of the file first but keep a post's own pictures in
    // order, hence b, c, a in the expected texts. The Cyrillic caption starts with a capital,
    // which lets a lower-case search test letter case beyond ASCII.
    std::string Fixture() {
        std::string path = work_.File("in.xml");
        WriteFile(path, ReadResponseXml({
                            {.url = "http://b/1",
                             .urlWithSlug = "http://b/1/s",
                             .caption = "Кот",
                             .pictures = {Pic("http://m/a_1280.jpg")}},
                            {.url = "http://b/2",
                             .urlWithSlug = "http://b/2/s",
                             .caption = "dog",
                             .pictures = {Pic("http://m/b_1280.jpg"), Pic("http://m/c_1280.jpg")}},
                        }));
        return path;
    }

    // The whole expected text, so a change to the program's wording has to be made here too.
    // programName comes without an extension, since "[.EXE]" is put after it as literal text.
    static std::string Usage(const std::string& programName) {
        return "Usage:\n\n" + programName +
               "[.EXE] InFileName MethodIndex SearchFor PostFormat OutFileName\n\n"
               "InFileName - Tumblr backup XML.\n"
               "MethodIndex - index form 0 to 26\n"
               "SearchFor - substring to search for.\n"
               "PostFormat - index from 0 to 3.\n"
               "OutFileName - text file in UTF-8 encoding.\n";
    }

    // Settings and work files are kept apart so that a check on one cannot be upset by the other.
    // GoogleTest builds a new fixture object for each test, so no test sees another's files.
    TempDir home_;
    TempDir work_;
};

// The output path is the same for all the cases and no run may create it. A case that did would
// fail its own check and those of the cases after it.
TEST_F(BatchTest, WrongArgumentsShowTheUsageAndWriteNothing) {
    std::string in = Fixture();
    std::string out = work_.File("out.txt");
    // Four and six arguments stand on either side of the right count of five. Methods 27 and -1
    // lie just outside 0 to 26, formats 4 and -1 just outside 0 to 3; a word, a fraction and an
    // empty text are no whole numbers. An option that is right when alone is wrong with an extra
    // argument.
    const std::vector<std::vector<std::string>> cases = {
        {in, "17", "", "0"},
        {in, "17", "", "0", out, "extra"},
        {in, "27", "", "0", out},
        {in, "-1", "", "0", out},
        {in, "seventeen", "", "0", out},
        {in, "1.5", "", "0", out},
        {in, "17", "", "4", out},
        {in, "17", "", "-1", out},
        {in, "17", "", "", out},
        {"--help", "extra"},
        {""},
    };
    for (const auto& arguments : cases) {
        RunResult result = Run(arguments);
        // The index 1 % size names the second argument when there is one and stays in range when
        // there is not: with five arguments it is 1, with the single empty argument it is 1 % 1 =
        // 0.
        EXPECT_EQ(result.exitCode, 2)
            << arguments.size() << " arguments, second '" << arguments[1 % arguments.size()] << "'";
        EXPECT_EQ(result.err, Usage("quiverleaf"));
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// The program is started through a symbolic link with another name. The usage must show the name
// it was started by, less the extension, and not the name of the file the link leads to.
TEST_F(BatchTest, UsageNamesTheProgramFileWithoutItsExtension) {
    std::string renamed = work_.File("prog.exe");
    std::filesystem::create_symlink(QUIVERLEAF_PROGRAM, renamed);
    RunResult result = Run({"only one"}, renamed);
    EXPECT_EQ(result.err, Usage("prog"));

    // A single argument is not wrong in itself: this one is answered on standard output with exit
    // code 0, where "only one" above gave the usage.
    result = Run({"--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Quiverleaf 1.0.0\n");
}

// The runs share one output file, so each success must replace what the run before it wrote.
TEST_F(BatchTest, WritesTheExactUtf8TextAndNeverStoresSettings) {
    std::string in = Fixture();
    std::string out = work_.File("out.txt");
    RunResult result = Run({in, "17", "", "0", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Method 17 in format 0 writes each picture's address as a link to itself. CR LF stands
    // between the lines and not after the last one, which a reader of the file must not expect.
    EXPECT_EQ(ReadFile(out), "[URL=http://m/b_1280.jpg]http://m/b_1280.jpg[/URL]\r\n"
                             "[URL=http://m/c_1280.jpg]http://m/c_1280.jpg[/URL]\r\n"
                             "[URL=http://m/a_1280.jpg]http://m/a_1280.jpg[/URL]");
    EXPECT_FALSE(std::filesystem::exists(SettingsFile())) << "a batch run stores nothing";

    // Stored settings are used, except the post format, which the command line replaces
    // for this run only.
    std::filesystem::create_directories(home_.Path() + "/config/Fernhollow");
    // The store's INI keys write a blank as %20. The stored post format 3 differs from the 2 given
    // on the command line below, so the result shows which of them was used.
    WriteFile(SettingsFile(), "[General]\nPost%20Format=3\nLine%20Breaks=1\nSearch%20Where=0\n");
    // Kept for a byte-for-byte comparison: a run that stored its post format would turn the 3 into
    // a 2 here.
    std::string before = ReadFile(SettingsFile());
    // "кот" must find "Кот", so letter case is ignored for Cyrillic as well. Only the first post
    // matches, and its address with the slug is written in the paragraph form.
    result = Run({in, "20", "кот", "2", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(out), "<p>http://b/1/s</p>");
    EXPECT_EQ(ReadFile(SettingsFile()), before);

    // Finding nothing is a success. The file still holds the previous run's paragraph at this
    // point, so the empty text proves that it was written over and not left.
    result = Run({in, "20", "no such text", "0", out});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(out), "") << "no match writes an empty text";

    // "-" as OutFileName sends the same bytes to standard output, CR LF included and again without
    // a line end after the last address.
    result = Run({in, "18", "", "3", "-"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "http://m/b_1280.jpg\r\nhttp://m/c_1280.jpg\r\nhttp://m/a_1280.jpg");
}

// --format NAME in place of PostFormat's number (Markdown has a name only), and
// --largest-pictures, which takes a v2 post's widest size.
TEST_F(BatchTest, FormatByNameAndTheLargestPictures) {
    const std::string in = Fixture();
    // The number given is 0, BBCode, so Markdown in the result can only come from the option.
    RunResult result = Run({"--format", "markdown", in, "17", "", "0", "-"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The underscore is escaped in the link's text, where Markdown could read it as emphasis, but
    // not in the address. Each line, the last included, ends in two blanks, Markdown's hard line
    // break.
    EXPECT_EQ(result.out, "[http://m/b\\_1280.jpg](http://m/b_1280.jpg)  \r\n"
                          "[http://m/c\\_1280.jpg](http://m/c_1280.jpg)  \r\n"
                          "[http://m/a\\_1280.jpg](http://m/a_1280.jpg)  ");
    // The name wins over the number; the number keeps its meaning.
    const char* names[] = {"bbcode", "html", "xhtml", "livejournal"};
    // The left run names the format but passes number 3, the right one passes the number alone.
    // For number 0, "bbcode" with a 3 must give what a plain 0 gives. For "livejournal" both sides
    // carry 3, so the first three rounds are the ones that show the name winning.
    for (int32_t number = 0; number < 4; ++number)
        EXPECT_EQ(Run({"--format", names[number], in, "13", "", "3", "-"}).out,
                  Run({in, "13", "", std::to_string(number), "-"}).out)
            << names[number];
    // Format names are matched with their letter case: a capital makes the name unknown, which
    // counts as wrong arguments.
    EXPECT_EQ(Run({"--format", "Markdown", in, "17", "", "0", "-"}).exitCode, 2);

    const std::string json = work_.File("in.json");
    // The widest size stands only in original_size, and alt_sizes stops at 1280, so the two
    // choices give different addresses for the same post.
    WriteFile(json,
              R"({"id":1,"type":"photo","post_url":"https://b.tumblr.com/post/1","photos":[{"alt_sizes":[
        {"url":"http://m/d_1280.jpg","width":1280}],"original_size":{"url":"http://m/d_4000.jpg","width":4000}}]})");
    // Without the option the 1280 size is taken although the post offers a wider one; the next run
    // adds only the option and gets the 4000 one.
    EXPECT_EQ(Run({json, "18", "", "0", "-"}).out, "http://m/d_1280.jpg");
    EXPECT_EQ(Run({"--largest-pictures", json, "18", "", "0", "-"}).out, "http://m/d_4000.jpg");
    // The two options work together. A bare address becomes an autolink in angle brackets in
    // Markdown, followed by the two blanks of a line break.
    EXPECT_EQ(Run({"--largest-pictures", "--format", "markdown", json, "18", "", "0", "-"}).out,
              "<http://m/d_4000.jpg>  ");
}

// JSON backups: a tumblr-backup folder, text posts with pictures on request, refusals.
TEST_F(BatchTest, ReadsJsonFilesAndBackupFolders) {
    const std::string folder = work_.File("blog");
    std::filesystem::create_directories(folder + "/json");
    // The three files cover the three outcomes: a photo post that is used, a text post whose
    // picture counts only on request, and a file that has the right extension but holds no JSON.
    WriteFile(folder + "/json/1.json", R"({"id":1,"type":"photo","timestamp":1,"post_url":"http://b/post/1",)"
                                       R"("photos":[{"original_size":{"url":"http://m/1","width":9}}]})");
    WriteFile(folder + "/json/2.json", R"({"id":2,"type":"text","timestamp":2,"post_url":"http://b/post/2",)"
                                       R"("body":"<img src=\"https://64.media.tumblr.com/t_540.jpg\">"})");
    WriteFile(folder + "/json/3.json", "<post/>");
    const std::string out = work_.File("out.txt");
    // The folder given is the parent of json; the run below names json itself. Both forms must
    // find the same posts.
    RunResult result = Run({folder, "18", "", "0", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(out), "http://m/1");
    // Skipped files and left-out posts do not fail the run. They are told on standard error, so a
    // post written to standard output would stay free of them.
    EXPECT_EQ(result.err,
              "Some files of the backup folder were skipped:\n\n3.json: not JSON\n"
              "1 text post with pictures was left out. To include them, run the batch mode with "
              "--inline-images, or in the window check Tools > Include pictures of text posts.\n");

    result = Run({"--inline-images", folder + "/json", "18", "", "0", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // With the option the text post's picture joins the result. Post 1, with the smaller
    // timestamp, comes first.
    EXPECT_EQ(ReadFile(out), "http://m/1\r\nhttps://64.media.tumblr.com/t_540.jpg");

    // Refused: nothing is written.
    const std::string bad = work_.File("bad.json");
    // A path that no successful run has written to, so its absence after a refusal proves that
    // nothing was created, not even an empty file.
    const std::string fresh = work_.File("fresh.txt");
    // The first text is 10 characters long, and the fault is placed just past its end, at column
    // 11. The second is valid JSON with an empty list of posts: that is an error, unlike a search
    // that matches nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[{\"id\": 1,", "Not valid JSON: The JSON text ends too early at line 1, column 11."},
        {"{\"response\": {\"posts\": []}}", "The JSON text holds no Tumblr post."},
    };
    for (const auto& [text, reason] : cases) {
        WriteFile(bad, text);
        result = Run({bad, "17", "", "0", fresh});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "Can't read the Tumblr backup.\n\n" + reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(fresh));
    }
    // A folder without a single .json file is refused with a reason that names the folder, where
    // an empty post could pass for a search without matches.
    const std::string empty = work_.File("empty");
    std::filesystem::create_directories(empty);
    result = Run({empty, "17", "", "0", fresh});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "Can't read the Tumblr backup.\n\nThe folder " + empty + " holds no post file (*.json).\n");
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

// A backup folder's file names reach standard error escaped: a name cannot drive the terminal.
TEST_F(BatchTest, NamesOfABackupFolderReachTheTerminalEscaped) {
    const std::string folder = work_.File("blog");
    std::filesystem::create_directories(folder);
    // A good post stands beside the odd name so that the run succeeds and the name appears in the
    // list of skipped files.
    WriteFile(folder + "/1.json", R"({"id":1,"type":"photo","timestamp":1,"post_url":"http://b/post/1",)"
                                  R"("photos":[{"original_size":{"url":"http://m/1","width":9}}]})");
    // The name holds a title-setting sequence, a bell, a clear-screen sequence and a carriage
    // return, then C2 9B, the UTF-8 form of the control character U+009B, and FF, which is never
    // valid UTF-8. The expected text shows the first ones as \e, \a and \r and the last three
    // bytes in hexadecimal.
    WriteFile(folder + "/\x1B]0;owned\a\x1B[2J\r\xC2\x9B\xFF.json", "<post/>");
    const std::string out = work_.File("out.txt");
    RunResult result = Run({folder, "18", "", "0", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(out), "http://m/1");
    EXPECT_EQ(result.err, "Some files of the backup folder were "
                          "skipped:\n\n\\e]0;owned\\a\\e[2J\\r\\xC2\\x9B\\xFF.json: not JSON\n");
}

// Both runs succeed in spite of the damaged file: LoadSettings gives an error, but the values it
// had read before the fault stay in use.
TEST_F(BatchTest, DamagedSettingsWarnOnceAndTheRunGoesOnWithWhatWasRead) {
    std::string in = Fixture();
    std::string out = work_.File("out.txt");
    std::filesystem::create_directories(home_.Path() + "/config/Fernhollow");
    // "Search Where" is read, then "Line Breaks" stops the load: it and the keys after it keep
    // their initial values (BR line breaks, no MORE label).
    WriteFile(SettingsFile(),
              "[General]\nSearch%20Where=1\nLine%20Breaks=lots\nDefault%20MORE%20Label=Ignored\n");
    std::string before = ReadFile(SettingsFile());
    RunResult result = Run({in, "20", "DOG", "1", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // LoadSettings builds this line by dropping the last character of the store's reason and
    // adding "; it and the settings after it keep their initial values." The store's wording and
    // that ending must keep fitting together.
    EXPECT_EQ(result.err,
              "The stored value of \"Line Breaks\" is not a whole number; it and the settings after "
              "it keep their initial values.\n");
    EXPECT_EQ(ReadFile(out), "") << "Search Where 1 was read: tags only, and no tag holds dog";
    result = Run({in, "1", "", "3", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // that the text starts with the tag. The same idiom checks error texts further down.
    EXPECT_EQ(ReadFile(out).rfind("<lj-cut>", 0), 0u) << "no label was read";
    EXPECT_EQ(ReadFile(SettingsFile()), before) << "the damaged file is left for the user to mend";
}

// A one-post backup laid out one element per line, so a fault's line and column are plain:
// the caption's text starts at line 3, column 16, the address's at line 4, column 29.
std::string OnePost(const std::string& caption, const std::string& address, const std::string& before = {},
                    const std::string& prolog = {}, const std::string& after = {}) {
    // The columns follow from the tags: <photo-caption> is 15 characters long, so its text starts
    // at 16, and the photo-url tag is 28 long, so the address starts at 29. A line passed as
    // prolog moves everything below it down by one; a text passed as before stands ahead of the
    // declaration itself.
    return before + "<?xml version=\"1.0\"?>\n" + prolog +
           "<tumblr><posts><post type=\"photo\" url=\"u\" url-with-slug=\"s\">\n"
           "<photo-caption>" +
           caption + "</photo-caption>\n<photo-url max-width=\"1280\">" + address +
           "</photo-url>\n</post></posts></tumblr>\n" + after;
}

// The checks and the places they report are those of the pass over the text described in
// xml_text_check.h, seen here through the program's error message.
TEST_F(BatchTest, XmlThatIsNotWellFormedIsRefusedWithItsPlace) {
    struct Case {
        const char* what;
        std::string xml;
        std::string reason;
    };
    const Case cases[] = {
        {"surrogate reference", OnePost("c", "http://a/&#xD800;"),
         "Character reference &#xD800; names a character XML does not allow at line 4, column 38."},
        {"NUL reference", OnePost("c", "http://a/&#0;"),
         "Character reference &#0; names a character XML does not allow at line 4, column 38."},
        {"FF FE", OnePost("a\xFF\xFE", "u"), "Invalid UTF-8 byte sequence at line 3, column 17."},
        {"C3 28", OnePost("a\xC3\x28", "u"), "Invalid UTF-8 byte sequence at line 3, column 17."},
        {"cut sequence", OnePost("ab\xE2\x82", "u"), "Invalid UTF-8 byte sequence at line 3, column 18."},
        {"control character", OnePost("a\x01", "u"),
         "Character U+0001 is not allowed in XML at line 3, column 17."},
        {"undeclared entity", OnePost("c", "http://a/&media;"),
         "Reference to undeclared entity &media; at line 4, column 38."},
        {"DTD entity", OnePost("c", "&host;/a", "", "<!DOCTYPE tumblr [<!ENTITY host \"http://evil\">]>\n"),
         "DTD entities are not supported: &host; is declared in the document's DTD at line 5, column 29."},
        {"two roots", OnePost("c", "u", "", "", "<tumblr/>\n"), "A second root element at line 6, column 1."},
        {"blanks before the declaration", OnePost("c", "u", "  "),
         "The XML declaration must come first in the file, with nothing before it at line 1, column 3."},
        {"saved HTTP response", OnePost("c", "u", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n"),
         "Text before the root element at line 1, column 1."},
    };
    std::string in = work_.File("in.xml");
    std::string out = work_.File("out.txt");
    for (const Case& c : cases) {
        WriteFile(in, c.xml);
        // Written again for each case, so that the text found after the run shows that this very
        // case left the output alone.
        WriteFile(out, "previous post");
        RunResult result = Run({in, "0", "", "0", out});
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_EQ(result.err, "Can't parse XML.\n\n" + c.reason + "\n") << c.what;
        EXPECT_EQ(ReadFile(out), "previous post") << c.what;
    }
}

TEST_F(BatchTest, FoldersUnreadableInputsAndReadOnlyOutputsGiveTheSystemsReason) {
    // The program runs as an ordinary user here, for whom the permissions below count.
    ASSERT_EQ(chmod(work_.Path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(home_.Path().c_str(), 0777), 0);
    std::string in = Fixture();
    // Set outright, so that the other user can read the input whatever mode it was created with.
    ASSERT_EQ(chmod(in.c_str(), 0644), 0);
    std::string unreadable = work_.File("unreadable.xml");
    WriteFile(unreadable, ReadFile(in));
    // Mode 0 refuses reading even to the file's owner, though not to root, which is why the runs
    // below pass true for asOrdinaryUser.
    ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
    std::string readOnly = work_.File("read-only.txt");
    WriteFile(readOnly, "previous post");
    // Under root the file is handed to the user the program will run as. The refusal then comes
    // from the file's mode alone and not from a foreign owner. Without root it already belongs to
    // the right user.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(readOnly.c_str(), kNobody, kNobody), 0); // the user's own file
    }
    // The mode comes last: an ordinary user could not have written the text to a file that was
    // already read-only.
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    std::string out = work_.File("out.txt");
    // If that user cannot run the program from where it was built, the test is skipped with the
    // reason instead of failing. This is asked after the folders' modes are set, since it depends
    // on them.
    if (const std::string why = WhyNobodyCannotRun(QUIVERLEAF_PROGRAM, {work_.Path(), home_.Path()});
        !why.empty())
        GTEST_SKIP() << why;

    // The work folder holds only .xml and .txt files here, so as a backup folder it has no post
    // file.
    RunResult folder = Run({work_.Path(), "17", "", "0", out}, QUIVERLEAF_PROGRAM, true);
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_EQ(folder.err, "Can't read the Tumblr backup.\n\nThe folder " + work_.Path() +
                              " holds no post file (*.json).\n");
    // A file that cannot be opened gets the same lead as one that cannot be parsed, then the
    // system's reason. This text ends with a full stop, the one for a failed save below does not.
    RunResult denied = Run({unreadable, "17", "", "0", out}, QUIVERLEAF_PROGRAM, true);
    EXPECT_EQ(denied.exitCode, 1);
    EXPECT_EQ(denied.err, "Can't parse XML.\n\nCan't open " + unreadable + ": Permission denied.\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    // The folder is open to everyone, so writing a new file and renaming it over this one would be
    // possible. The program must respect the read-only mode all the same.
    RunResult readOnlyOutput = Run({in, "17", "", "0", readOnly}, QUIVERLEAF_PROGRAM, true);
    EXPECT_EQ(readOnlyOutput.exitCode, 1);
    EXPECT_EQ(readOnlyOutput.err,
              "Can't save text file.\n\nCan't write " + readOnly + ": Permission denied\n");
    EXPECT_EQ(ReadFile(readOnly), "previous post");
    struct stat info {};
    ASSERT_EQ(stat(readOnly.c_str(), &info), 0);
    // The mask 07777 keeps the permission bits of st_mode and drops those of the file's type, so
    // the value can be compared with 0444.
    EXPECT_EQ(info.st_mode & 07777, 0444u) << "the file was not replaced";
}

// The inputs differ in encoding, line ends or markup but hold the same post, so one expected text
// serves them all. It is UTF-8, whatever the input's encoding was.
TEST_F(BatchTest, DeepNestingEncodingsAndSyntaxThatAreRightGiveTheSamePost) {
    const std::string expected =
        "[MORE][URL=s]Café au "
        "lait[/URL]\r\n\r\n[URL=http://m/1280.jpg][IMG]http://m/250.jpg[/IMG][/URL][/MORE]";
    const std::string body =
        "<tumblr><posts><post type=\"photo\" url=\"u\" url-with-slug=\"s\">"
        "<photo-caption>CAPTION</photo-caption>"
        "<photo-url max-width=\"1280\">http://m/1280.jpg</photo-url>"
        "<photo-url max-width=\"250\">http://m/250.jpg</photo-url></post></posts></tumblr>";
    // Copies body, so that each input starts from the unchanged text; 7 is the length of the word
    // CAPTION that gives way to the caption.
    auto with = [&](const std::string& caption) {
        std::string xml = body;
        xml.replace(xml.find("CAPTION"), 7, caption);
        return xml;
    };
    // Makes UTF-16 from one-byte characters by adding a zero high byte, which holds only for
    // characters below U+0100. The mark at the front tells the byte order.
    auto utf16 = [](const std::string& ascii, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : ascii) {
            char unit[2] = {'\0', c == '\x01' ? '\xE9' : c}; // \x01 stands for é (U+00E9)
            // unit is in big-endian order and is swapped for the other: "C" gives 00 43 or 43 00.
            // The length 2 must be passed, because a string built from the pointer alone would end
            // at the zero byte.
            bytes += bigEndian ? std::string(unit, 2) : std::string{unit[1], unit[0]};
        }
        return bytes;
    };
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::string deep;
    // A reader or converter that calls itself for each nested element could run out of stack at
    // this depth. The tags leave no trace in the expected text.
    for (int i = 0; i < 100000; ++i)
        deep += "<b>";
    deep += "Café au lait";
    for (int i = 0; i < 100000; ++i)
        deep += "</b>";
    // The CR LF caption has a second line that must not reach the title. In the DTD, a lone
    // apostrophe and a "]" inside instructions, and another apostrophe in a comment, must not be
    // taken for a literal or for the end of the declarations. The input without a mark or a
    // declaration can be known as UTF-16 only by its bytes, 3C 00 for the first "<". The
    // xml-stylesheet instruction begins like an XML declaration and has an encoding of its own,
    // which must not be used.
    const std::pair<const char*, std::string> inputs[] = {
        {"UTF-8", decl + with("Café au lait")},
        {"byte-order mark", "\xEF\xBB\xBF" + decl + with("Café au lait")},
        {"CR LF", "<?xml version=\"1.0\"?>\r\n" + with("Café au lait\r\nsecond line") + "\r\n"},
        {"CDATA and comments",
         decl + "<!-- saved -->\n" + with("<![CDATA[Café]]> au <!-- x -->lait") + "\n<!-- end -->"},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + with("Caf\xE9 au lait")},
        {"UTF-16LE", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + with("Caf\x01 au lait"), false)},
        {"UTF-16BE", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + with("Caf\x01 au lait"), true)},
        {"caption nested 100,000 deep", decl + with(deep)},
        {"DTD with instructions and literals",
         decl + "<!DOCTYPE tumblr [<?pi it's?><?pi a]>b?><!ELEMENT post ANY><!-- ' -->]>\n" +
             with("Café au lait")},
        {"UTF-16LE without a mark", utf16(with("Caf\x01 au lait"), false).substr(2)},
        {"xml-stylesheet instruction first",
         "<?xml-stylesheet href=\"a.css\" encoding=\"x\"?>\n" + with("Café au lait")},
    };
    std::string in = work_.File("in.xml");
    std::string out = work_.File("out.txt");
    for (const auto& [what, xml] : inputs) {
        WriteFile(in, xml);
        RunResult result = Run({in, "0", "", "0", out});
        EXPECT_EQ(result.exitCode, 0) << what << ": " << result.err;
        EXPECT_EQ(ReadFile(out), expected) << what;
    }
}

TEST_F(BatchTest, FailuresReportTheirMessageAndLeaveTheOutputAlone) {
    std::string in = Fixture();
    std::string out = work_.File("out.txt");
    WriteFile(out, "previous post");
    std::string bad = work_.File("bad.xml");
    // The posts element is still open when tumblr closes, a fault of structure and not of
    // characters.
    WriteFile(bad, "<tumblr><posts></tumblr>");

    struct Case {
        std::vector<std::string> arguments;
        std::string errorStart;
    };
    // An empty input name passes the argument check and fails later, with exit code 1 and no
    // usage. A missing output folder is an error and is not created. Naming the input as the
    // output is refused, since writing the post would destroy the backup.
    const Case cases[] = {
        {{"", "17", "", "0", out}, "You didn't get any XML yet.\n"},
        {{bad, "17", "", "0", out}, "Can't parse XML.\n\n"},
        {{work_.File("missing.xml"), "17", "", "0", out}, "Can't parse XML.\n\nFile not found"},
        {{in, "17", "", "0", work_.File("no/folder/out.txt")}, "Can't save text file.\n\n"},
        {{in, "17", "", "0", in}, "Can't save text file.\n\nThe output file is the input file"},
    };
    // Read once before the loop, so each case is compared with the original bytes, above all the
    // one that names the input as its output.
    std::string input = ReadFile(in);
    for (const auto& c : cases) {
        RunResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.errorStart;
        EXPECT_EQ(result.err.rfind(c.errorStart, 0), 0u) << result.err;
        EXPECT_EQ(ReadFile(out), "previous post");
        EXPECT_EQ(ReadFile(in), input);
    }
    EXPECT_FALSE(std::filesystem::exists(work_.File("no")));
}

// A split post: numbered files beside OutFileName, or the parts on standard output with a line of
// their own between them; what was written is said on standard error.
TEST_F(BatchTest, ASplitPostGoesToNumberedFilesOrToStandardOutputBetweenLines) {
    const std::string in = Fixture();
    // Named after the pictures but declared in the order in which the program writes them.
    const std::string b = "http://m/b_1280.jpg", c = "http://m/c_1280.jpg", a = "http://m/a_1280.jpg";
    const std::string out = work_.File("out.txt");
    // One picture to a part makes three parts. The first keeps the name given, and the number goes
    // before the extension from the second on.
    RunResult result = Run({"--split-pictures", "1", in, "18", "", "0", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "Wrote 3 parts: " + out + " and " + work_.File("out-2.txt") + " to " +
                              work_.File("out-3.txt") + ".\n");
    EXPECT_EQ(ReadFile(out), b);
    EXPECT_EQ(ReadFile(work_.File("out-2.txt")), c);
    EXPECT_EQ(ReadFile(work_.File("out-3.txt")), a);

    // Fewer parts than the run before: its last file is left alone, and named.
    result = Run({"--split-pictures", "2", in, "18", "", "0", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // With two parts the message names both files and has no "to". out-3.txt is named from its
    // presence on disk; this run did not write it.
    EXPECT_EQ(result.err, "Wrote 2 parts: " + out + " and " + work_.File("out-2.txt") + ". " +
                              work_.File("out-3.txt") +
                              " is left from an earlier run; it is no part of this post.\n");
    // Three pictures at two to a part give b and c, then a. The lines within a part are still
    // joined by CR LF.
    EXPECT_EQ(ReadFile(out), b + "\r\n" + c);
    EXPECT_EQ(ReadFile(work_.File("out-2.txt")), a);
    EXPECT_EQ(ReadFile(work_.File("out-3.txt")), a);

    // No extension, in a folder whose name has a dot: the number goes at the end of the name.
    std::filesystem::create_directory(work_.File("posts.d"));
    // Only the file's own name may be searched for an extension. Taking the last dot of the whole
    // path would cut it inside posts.d.
    result = Run({"--split-pictures", "2", in, "18", "", "0", work_.File("posts.d/post")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(work_.File("posts.d/post-2")), a);

    // Each address is exactly 19 characters long, so one fits the limit exactly, while two with CR
    // LF between them would need 40.
    result = Run({"--split-chars", "19", in, "18", "", "0", "-"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The separator has CR LF on both sides and stands only between parts, so the first part has
    // no heading of its own.
    EXPECT_EQ(result.out, b + "\r\n=== part 2 of 3 ===\r\n" + c + "\r\n=== part 3 of 3 ===\r\n" + a);
    EXPECT_EQ(result.err, "Wrote 3 parts to standard output.\n");
}

// Two pictures to a part make two parts, and the second would be post-2.txt, the input itself.
// Comparing only the name given as OutFileName with the input would miss this.
TEST_F(BatchTest, ASplitPostNeverOverwritesItsInputWithALaterPart) {
    const std::string in = work_.File("post-2.txt");
    // Fixture writes in.xml, which is then renamed. The backup is still to be read as XML under
    // its .txt name.
    std::filesystem::rename(Fixture(), in);
    const std::string backup = ReadFile(in);
    const RunResult result = Run({"--split-pictures", "2", in, "18", "", "0", work_.File("post.txt")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("The output file is the input file: " + in), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(in), backup);
    // The first part must be missing too: the names of all the parts have to be checked before any
    // of them is written.
    EXPECT_FALSE(std::filesystem::exists(work_.File("post.txt")));
}

} // namespace
} // namespace ql
