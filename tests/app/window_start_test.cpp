// `quiverleaf` without arguments starts the window's own program in its place, and with --fetch
// the fetch's.
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace ql {
namespace {

using namespace test;

// Takes a variable out of this process's environment (and so the program's) for one test.
class UnsetVariable {
  public:
    // The value is copied before unsetenv, because the pointer getenv gives need not stay valid
    // after the environment changes. Of the name just the pointer is kept, so it must outlive this
    // object; the tests pass literals.
    explicit UnsetVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name))
            saved_ = value;
        unsetenv(name);
    }
    // A variable that was not set stays unset, while one set to an empty text is set to it again:
    // the optional tells the two apart.
    ~UnsetVariable() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(WindowStartTest, TheWindowsProgramIsStartedAndSaysWhenThereIsNoDisplay) {
    UnsetVariable display("DISPLAY");
    UnsetVariable wayland("WAYLAND_DISPLAY");
    UnsetVariable platform("QT_QPA_PLATFORM");
    TempDir home;
    RunResult run = RunProgram(QUIVERLEAF_PROGRAM, {}, home);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Quiverleaf's window needs a display"), std::string::npos) << run.err;
}

TEST(WindowStartTest, AProgramWithoutItsWindowOrItsFetchSaysWhereItLooked) {
    TempDir home;
    // The copy stands alone in a temporary folder, so the programs it would start are not beside
    // it.
    const std::string lonely = home.File("quiverleaf");
    std::filesystem::copy_file(QUIVERLEAF_PROGRAM, lonely);
    // perm_options::add leaves the other permission bits as the copy has them.
    std::filesystem::permissions(lonely, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    RunResult run = RunProgram(lonely, {}, home);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Can't start Quiverleaf's window: quiverleaf-window is neither beside " + lonely),
              std::string::npos)
        << run.err;

    run = RunProgram(lonely, {"--fetch", "blog.example", home.File("blog.xml")}, home);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Can't start Quiverleaf's fetch: quiverleaf-fetch is neither beside " + lonely),
              std::string::npos)
        << run.err;

    // Printing the version starts no other program, so the lone copy can still do it.
    RunResult batch = RunProgram(lonely, {"--version"}, home);
    EXPECT_EQ(batch.exitCode, 0) << "the rest of the program needs no window: " << batch.err;
}

} // namespace
} // namespace ql
