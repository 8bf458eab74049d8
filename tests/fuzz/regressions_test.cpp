// Every input that once crashed or misbehaved, and the seed corpus, run through the fuzz
// target's function in every combination of settings.
#include "tests/fuzz/generate_one_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace ql::fuzz {
namespace {

void RunFolder(const std::filesystem::path& folder) {
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        GenerateFromInput(bytes.data(), bytes.size(), Coverage::Full);
        ++files;
    }
    EXPECT_GT(files, 0) << "no inputs in " << folder;
}

TEST(FuzzRegressionsTest, EveryKeptInputGeneratesSafely) {
    RunFolder(QUIVERLEAF_FUZZ_REGRESSIONS);
}

TEST(FuzzRegressionsTest, EverySeedGeneratesSafely) {
    RunFolder(QUIVERLEAF_FUZZ_SEEDS);
    RunFolder(QUIVERLEAF_FUZZ_JSON_SEEDS);
}

} // namespace
} // namespace ql::fuzz
