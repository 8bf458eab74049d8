// The converters' fuzz check in the ordinary test build: the seeds, their cut and mixed copies,
// and the shapes a fuzzer found worth keeping all give HTML that keeps the converters' promises.

#include "tests/fuzz/convert_one_markup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ql::fuzz {
namespace {

// Binary mode keeps "\r\n" and zero bytes as they are in the file. directory_iterator promises no
// order, and the mutation test draws from one generator across the seeds, so the changes a seed
// gets can differ between file systems.
std::vector<std::string> Seeds() {
    std::vector<std::string> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(QUIVERLEAF_MARKUP_SEEDS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        seeds.push_back(bytes.str());
    }
    return seeds;
}

// Tests the checker itself: if it accepted anything, the conversions that rely on it would prove
// nothing. Each refused text has one fault, such as an unclosed tag, crossed tags, a bare
// ampersand or an unquoted attribute.
TEST(MarkupFuzzTest, TheCheckRefusesUnsafeHtml) {
    EXPECT_TRUE(IsSafePreviewHtml("<a href=\"http://a.example/\"><b>x &amp; y</b></a><br>\n"));
    for (const char* unsafe :
         {"<script>", "<a href=\"javascript:x\">t</a>", "<img src=\"file:///x\">", "<b>x", "<b><i>x</b></i>",
          "a & b", "<a href=http://a.example/>t</a>", "<img src=\"http://a.example/\" onerror=\"x\">"})
        EXPECT_FALSE(IsSafePreviewHtml(unsafe)) << unsafe;
}

TEST(MarkupFuzzTest, SeedsAndTheirMutationsGiveSafeHtml) {
    const std::vector<std::string> seeds = Seeds();
    ASSERT_FALSE(seeds.empty());
    // The fixed start value and plain % give the same numbers with any standard library, which the
    // standard distributions don't promise.
    std::mt19937 random(20270104);
    const std::string pieces[] = {"[",
                                  "]",
                                  "<",
                                  ">",
                                  "\"",
                                  "&",
                                  "[/URL]",
                                  "[URL=",
                                  "[IMG]",
                                  "[/MORE]",
                                  "</a>",
                                  "<a href=\"",
                                  "<lj-cut text=\"",
                                  "&#",
                                  ";",
                                  "</div>",
                                  "\r\n"};
    for (const std::string& seed : seeds) {
        ConvertMarkupInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
        for (int round = 0; round < 2000; ++round) {
            std::string input = seed;
            for (int change = 0; change < 4; ++change) {
                // The + 1 lets a change fall at the very end and keeps an emptied input from a
                // division by zero; insert and erase both accept that position.
                const size_t at = random() % (input.size() + 1);
                // The removal is of 0 to 7 bytes and stops at the end: 7 bytes at position 8 of 10
                // remove 2.
                if (random() % 2 == 0)
                    input.insert(at, pieces[random() % std::size(pieces)]);
                else
                    input.erase(at, random() % 8);
            }
            ConvertMarkupInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        }
    }
}

} // namespace
} // namespace ql::fuzz
