// The kept template inputs and the example templates, through the template fuzz target's function.
#include "tests/fuzz/compile_one_template.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace ql::fuzz {
namespace {

// The ASSERT leaves this function alone, so after a missing folder the test still goes on to its
// next one.
void RunFolder(const std::filesystem::path& folder) {
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CompileTemplateFromInput(bytes.data(), bytes.size());
        ++files;
    }
    // Without this count, an empty folder would pass with nothing compiled.
    EXPECT_GT(files, 0) << "no inputs in " << folder;
}

TEST(TemplateFuzzRegressionsTest, EveryKeptInputAndExampleCompilesSafely) {
    RunFolder(QUIVERLEAF_TEMPLATE_REGRESSIONS);
    RunFolder(QUIVERLEAF_TEMPLATE_EXAMPLES);
}

} // namespace
} // namespace ql::fuzz
