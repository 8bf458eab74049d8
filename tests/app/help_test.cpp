// `quiverleaf --help` through the built program: the usage text first, then what a terminal
// user needs, with the methods taken from the catalogue itself.
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

#include "engine/method_catalogue.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

using namespace test;

class HelpTest : public ::testing::Test {
  protected:
    // Runs the built program with settings and data folders of its own.
    RunResult Run(const std::vector<std::string>& arguments) {
        return RunProgram(QUIVERLEAF_PROGRAM, arguments, home_);
    }

    std::string ConfigHome() const { return home_.Path() + "/config"; }
    std::string DataHome() const { return home_.Path() + "/data"; }

    TempDir home_;
};

bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

std::string NumberedLine(size_t number, const std::string& name) {
    const std::string digits = std::to_string(number);
    return std::string(digits.size() < 2 ? 3 : 2, ' ') + digits + "  " + name;
}

TEST_F(HelpTest, StartsWithTheUsageAndListsMethodsFormatsOptionsStatusesAndFiles) {
    // Wrong arguments still get the bare usage text, on standard error.
    const RunResult wrong = Run({"only one"});
    ASSERT_EQ(wrong.exitCode, 2);
    ASSERT_NE(wrong.err, "");

    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const RunResult help = Run({option});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.substr(0, wrong.err.size()), wrong.err);
        EXPECT_EQ(help.out.find('\r'), std::string::npos);

        const std::vector<MethodEntry>& methods = MethodCatalogue();
        ASSERT_EQ(methods.size(), 27u);
        for (size_t index = 0; index < methods.size(); ++index)
            EXPECT_TRUE(HasLine(help.out, NumberedLine(index, methods[index].caption))) << index;
        size_t format = 0;
        for (const char* name : {"BB code", "HTML markup", "XHTML markup", "Live Journal"})
            EXPECT_TRUE(HasLine(help.out, NumberedLine(format++, name))) << name;
        // Markdown has no number: PostFormat's numbers keep their meaning.
        EXPECT_FALSE(HasLine(help.out, NumberedLine(4, "Markdown")));
        EXPECT_TRUE(HasLine(help.out, "      Format names: bbcode html xhtml livejournal markdown"));

        for (const char* piece :
             {"an OutFileName of - writes it to standard output", "  --crop InFileName [OutFileName]",
              "  --template FILE InFileName MethodIndex SearchFor PostFormat OutFileName", "  --version",
              "  0  done", "  1  the generation", "  2  wrong arguments",
              "\n  --fetch HOST [--tag TAG] [--api v1|v2] [--update] [--text-posts] OUT\n",
              "QUIVERLEAF_TUMBLR_API_KEY", "\n  --format NAME InFileName",
              "\n  --largest-pictures InFileName"})
            EXPECT_NE(help.out.find(piece), std::string::npos) << piece;
        EXPECT_TRUE(HasLine(help.out, "  Settings file: " + ConfigHome() + "/Fernhollow/Quiverleaf.ini"));
        EXPECT_TRUE(HasLine(help.out, "  Data folder:   " + DataHome() + "/Fernhollow/Quiverleaf"));
    }
    // Saying where the files are creates neither.
    EXPECT_FALSE(std::filesystem::exists(ConfigHome()));
    EXPECT_FALSE(std::filesystem::exists(DataHome()));
}

} // namespace
} // namespace ql
