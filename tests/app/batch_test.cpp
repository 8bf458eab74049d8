#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ql {
namespace {

using namespace test;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built program with its own temporary settings and data folders.
class BatchTest : public ::testing::Test {
  protected:
    RunResult Run(const std::vector<std::string>& arguments,
                  const std::string& program = QUIVERLEAF_PROGRAM) {
        std::string outPath = home_.File("stdout");
        std::string errPath = home_.File("stderr");
        pid_t child = fork();
        if (child == 0) {
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            setenv("XDG_CONFIG_HOME", (home_.Path() + "/config").c_str(), 1);
            setenv("XDG_DATA_HOME", (home_.Path() + "/data").c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outPath), ReadFile(errPath)};
    }

    std::string SettingsFile() const { return home_.Path() + "/config/Fernhollow/Quiverleaf.ini"; }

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

    static std::string Usage(const std::string& programName) {
        return "Usage:\n\n" + programName +
               "[.EXE] InFileName MethodIndex SearchFor PostFormat OutFileName\n\n"
               "InFileName - Tumblr backup XML.\n"
               "MethodIndex - index form 0 to 26\n"
               "SearchFor - substring to search for.\n"
               "PostFormat - index from 0 to 3.\n"
               "OutFileName - text file in UTF-8 encoding.\n";
    }

    TempDir home_;
    TempDir work_;
};

TEST_F(BatchTest, WrongArgumentsShowTheUsageAndWriteNothing) {
    std::string in = Fixture();
    std::string out = work_.File("out.txt");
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
        EXPECT_EQ(result.exitCode, 2)
            << arguments.size() << " arguments, second '" << arguments[1 % arguments.size()] << "'";
        EXPECT_EQ(result.err, Usage("quiverleaf"));
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(BatchTest, UsageNamesTheProgramFileWithoutItsExtension) {
    std::string renamed = work_.File("prog.exe");
    std::filesystem::create_symlink(QUIVERLEAF_PROGRAM, renamed);
    RunResult result = Run({"only one"}, renamed);
    EXPECT_EQ(result.err, Usage("prog"));

    result = Run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, Usage("quiverleaf"));
    EXPECT_EQ(result.err, "");
    result = Run({"--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Quiverleaf 1.0.0\n");
}

TEST_F(BatchTest, WritesTheExactUtf8TextAndNeverStoresSettings) {
    std::string in = Fixture();
    std::string out = work_.File("out.txt");
    RunResult result = Run({in, "17", "", "0", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(out), "[URL=http://m/b_1280.jpg]http://m/b_1280.jpg[/URL]\r\n"
                             "[URL=http://m/c_1280.jpg]http://m/c_1280.jpg[/URL]\r\n"
                             "[URL=http://m/a_1280.jpg]http://m/a_1280.jpg[/URL]");
    EXPECT_FALSE(std::filesystem::exists(SettingsFile())) << "a batch run stores nothing";

    // Stored settings are used, except the post format, which the command line replaces
    // for this run only.
    std::filesystem::create_directories(home_.Path() + "/config/Fernhollow");
    WriteFile(SettingsFile(), "[General]\nPost%20Format=3\nLine%20Breaks=1\nSearch%20Where=0\n");
    std::string before = ReadFile(SettingsFile());
    result = Run({in, "20", "кот", "2", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(out), "<p>http://b/1/s</p>");
    EXPECT_EQ(ReadFile(SettingsFile()), before);

    result = Run({in, "20", "no such text", "0", out});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(out), "") << "no match writes an empty text";

    result = Run({in, "18", "", "3", "-"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "http://m/b_1280.jpg\r\nhttp://m/c_1280.jpg\r\nhttp://m/a_1280.jpg");
}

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
    EXPECT_EQ(result.err, "Can't read the settings; this run goes on with what was read.\n\n"
                          "The stored value of \"Line Breaks\" is not a whole number.\n");
    EXPECT_EQ(ReadFile(out), "") << "Search Where 1 was read: tags only, and no tag holds dog";
    result = Run({in, "1", "", "3", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(out).rfind("<lj-cut>", 0), 0u) << "no label was read";
    EXPECT_EQ(ReadFile(SettingsFile()), before) << "the damaged file is left for the user to mend";
}

TEST_F(BatchTest, FailuresReportTheirMessageAndLeaveTheOutputAlone) {
    std::string in = Fixture();
    std::string out = work_.File("out.txt");
    WriteFile(out, "previous post");
    std::string bad = work_.File("bad.xml");
    WriteFile(bad, "<tumblr><posts></tumblr>");

    struct Case {
        std::vector<std::string> arguments;
        std::string errorStart;
    };
    const Case cases[] = {
        {{"", "17", "", "0", out}, "You didn't get any XML yet.\n"},
        {{bad, "17", "", "0", out}, "Can't parse XML.\n\n"},
        {{work_.File("missing.xml"), "17", "", "0", out}, "Can't parse XML.\n\nFile not found"},
        {{in, "17", "", "0", work_.File("no/folder/out.txt")}, "Can't save text file.\n\n"},
        {{in, "17", "", "0", in}, "Can't save text file.\n\nThe output file is the input file"},
    };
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

} // namespace
} // namespace ql
