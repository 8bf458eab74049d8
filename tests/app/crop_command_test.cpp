/*
 * Checks the crop command of the built program by its exit status, its two output streams and the
 * files on disk. Each test writes backups into work_ and passes their names to Crop, which puts
 * "--crop" in front and runs the program with home_. A crop that works prints a summary and leaves
 * the source as it was; failures give status 1 and wrong arguments status 2, with the message on
 * standard error.
 */
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ql {
namespace {

using namespace test;

// One post for each outcome: a photo with a GUID tag is kept, a text post is dropped as non-photo,
// and a photo without a GUID tag is dropped as non-GUID. Hence the counts 3, 1, 1, 1 and 1 in the
// summary.
constexpr const char* kBackup =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr><posts>"
    "<post id=\"1\" type=\"photo\"><tag>{0F8FAD5B-D9CB-469F-A165-70867728950E}</tag></post>"
    "<post id=\"2\" type=\"text\"/>"
    "<post id=\"3\" type=\"photo\"><tag>cats</tag></post>"
    "</posts></tumblr>";

// "--crop IN [OUT]" through the built program.
class CropCommandTest : public ::testing::Test {
  protected:
    RunResult Crop(const std::vector<std::string>& files) {
        std::vector<std::string> arguments{"--crop"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        return RunProgram(QUIVERLEAF_PROGRAM, arguments, home_);
    }

    TempDir home_;
    TempDir work_;
};

TEST_F(CropCommandTest, WritesTheSuggestedFileAndPrintsTheSummary) {
    WriteFile(work_.File("blog.xml"), kBackup);
    // No output name is given, so the program makes one from the input: "blog.xml" becomes "blog
    // [Cropped].xml" in the same folder.
    const RunResult run = Crop({work_.File("blog.xml")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The comparison ends at "Time to open:" because the times after it differ from run to run.
    EXPECT_EQ(run.out.rfind("Summary\n\nWere before:       3\nDeleted non-photo: 1\nDeleted non-GUID:  1\n"
                            "Found GUID tags:   1\nBecome after:      1\n\nTime to open:  ",
                            0),
              0u)
        << run.out;
    const std::string cropped = ReadFile(work_.File("blog [Cropped].xml"));
    EXPECT_NE(cropped.find("<post id=\"1\""), std::string::npos) << cropped;
    EXPECT_EQ(cropped.find("<post id=\"3\""), std::string::npos) << cropped;
    EXPECT_EQ(ReadFile(work_.File("blog.xml")), kBackup);
}

TEST_F(CropCommandTest, FailuresGoToStandardErrorWithStatusOne) {
    WriteFile(work_.File("blog.xml"), kBackup);
    WriteFile(work_.File("broken.xml"), "<tumblr><posts>");
    WriteFile(work_.File("posts.xml"),
              "\xEF\xBB\xBF [{\"id\": 1, \"type\": \"photo\"}]"); // JSON, whatever its name
    // The last case spells the input's path with an extra "/./", so comparing the two names as
    // text would not reveal that they are one file.
    const struct {
        std::vector<std::string> files;
        std::string errorStart;
    } cases[] = {
        {{work_.File("broken.xml"), work_.File("out.xml")}, "Can't parse XML file.\n\n"},
        {{work_.File("posts.xml"), work_.File("out.xml")}, "The crop tool crops XML backups only.\n\n"},
        {{work_.File("blog.xml"), work_.File("no/such/folder/out.xml")},
         work_.File("no/such/folder/out.xml") + "\n\nCan't save cropped XML file."},
        {{work_.File("blog.xml"), work_.Path() + "/./blog.xml"},
         "The cropped file can't replace the file it is cropped from."},
    };
    for (const auto& c : cases) {
        const RunResult run = Crop(c.files);
        EXPECT_EQ(run.exitCode, 1) << c.files[0];
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(c.errorStart, 0), 0u) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(work_.File("out.xml")));
    EXPECT_EQ(ReadFile(work_.File("blog.xml")), kBackup);
}

TEST_F(CropCommandTest, WrongArgumentsShowTheUsageWithStatusTwo) {
    // No name, three names, and one empty name: the command takes one or two, and the first must
    // not be empty.
    for (const std::vector<std::string>& files : {std::vector<std::string>{}, {"a", "b", "c"}, {""}}) {
        const RunResult run = Crop(files);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "Usage: quiverleaf --crop InFileName [OutFileName]\n");
    }
}

} // namespace
} // namespace ql
