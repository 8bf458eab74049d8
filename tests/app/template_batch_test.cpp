// `--template FILE` through the built program: the post the template lays out, and a template
// that cannot be used refused with its place, status 1 and nothing written.
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

using namespace test;

// The program gets home_ as its home, while work_ holds the backup, the template and the output,
// so that the files a test checks lie apart from what the program keeps for itself. Both folders
// are new for each test.
class TemplateBatchTest : public ::testing::Test {
  protected:
    RunResult Run(const std::vector<std::string>& arguments) {
        return RunProgram(QUIVERLEAF_PROGRAM, arguments, home_);
    }

    // Кот comes first and has one picture, dog second and has two: a single picture never needs
    // the @between text, two need it once.
    std::string Backup() {
        const std::string path = work_.File("in.xml");
        WriteFile(path, ReadResponseXml({
                            {.url = "http://b/1", .caption = "Кот", .pictures = {Pic("http://m/a_1280.jpg")}},
                            {.url = "http://b/2",
                             .caption = "dog",
                             .pictures = {Pic("http://m/b_1280.jpg"), Pic("http://m/c_1280.jpg")}},
                        }));
        return path;
    }

    // The file name is fixed, so a second call within one test replaces the first template instead
    // of adding another.
    std::string Template(const std::string& text) {
        const std::string path = work_.File("post.template");
        WriteFile(path, text);
        return path;
    }

    TempDir home_;
    TempDir work_;
};

TEST_F(TemplateBatchTest, TheTemplateLaysOutThePost) {
    const std::string in = Backup();
    const std::string out = work_.File("out.txt");
    const std::string layout = Template("@markup html\n@post\n<p>{post-number}. {caption}: {pictures}</p>\n\n"
                                        "@picture\n<img src=\"{url-1280}\">\n@between\n, \n");
    // The method and post format must still be valid; the template takes their place.
    RunResult result = Run({"--template", layout, "--inline-images", in, "26", "", "3", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // dog stands second in the backup and is post 1 here, so the numbers follow the order of the
    // output. The template's ", " stands between pictures b and c and nowhere else; the posts are
    // parted by a CRLF, with none after the last.
    EXPECT_EQ(ReadFile(out),
              "<p>1. dog: <img src=\"http://m/b_1280.jpg\">, <img src=\"http://m/c_1280.jpg\"></p>\r\n"
              "<p>2. Кот: <img src=\"http://m/a_1280.jpg\"></p>");

    // --template needs a file, and a template declares its own markup.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--template", "", in, "0", "", "0", out},
          {"--template", layout, "--format", "html", in, "0", "", "0", out},
          {"--template", layout, in, "27", "", "0", out}})
        EXPECT_EQ(Run(wrong).exitCode, 2);
}

TEST_F(TemplateBatchTest, ARefusedTemplateWritesNothing) {
    const std::string in = Backup();
    const std::string out = work_.File("out.txt");
    const std::string fresh = work_.File("fresh.txt");
    WriteFile(out, "previous post");
    struct Case {
        std::string templatePath, err;
    };
    // The place counts from 1: on the third line, <a href="{url-1280}"> takes 21 characters, so
    // {foo} begins at column 22. The second path is never written, and its message carries the
    // system's own reason.
    const Case cases[] = {
        {Template("@markup html\n@picture\n<a href=\"{url-1280}\">{foo}</a>\n"),
         "Can't use the template.\n\nLine 3, column 22: there is no placeholder {foo}.\n"},
        {work_.File("missing.template"), "Can't use the template.\n\nCan't read " +
                                             work_.File("missing.template") +
                                             ": No such file or directory.\n"},
    };
    for (const Case& c : cases) {
        // An existing file must keep its content, a new one must not appear, and for - standard
        // output must stay empty: three ways in which an early opening or writing of the output
        // would show.
        for (const std::string& target : {out, fresh, std::string("-")}) {
            RunResult result = Run({"--template", c.templatePath, in, "0", "", "0", target});
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, c.err);
            EXPECT_EQ(result.out, "");
        }
        EXPECT_EQ(ReadFile(out), "previous post");
        EXPECT_FALSE(std::filesystem::exists(fresh));
    }
}

} // namespace
} // namespace ql
