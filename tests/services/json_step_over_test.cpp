#include "services/json/json_step_over.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The step one byte at a time: what the 64-byte step must give on any text, valid or not.
// -1 where it fails.
int64_t StepByBytes(const std::string& text, uint64_t open, int depth, int maxDepth) {
    int64_t level = 0;
    bool inString = false;
    for (uint64_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '\\') {
            return -1;
        } else if (c == '{' || c == '[') {
            if (depth + level >= maxDepth)
                return -1;
            ++level;
        } else if ((c == '}' || c == ']') && --level == 0) {
            return static_cast<int64_t>(i) + 1;
        }
    }
    return -1;
}

// Random texts of the bytes that matter among plain ones, from dense to sparse, so that runs of
// backslashes, strings and nesting cross block boundaries in every way; the limit of nesting
// near and far.
TEST(JsonStepOverTest, StepsAsOneByteAtATimeWould) {
    std::mt19937 random(26);
    const std::string marks = "{{[[}]\"\"\"\\\\\\\\";
    for (int round = 0; round < 20000; ++round) {
        const uint64_t open = random() % 70;
        std::string text(open, 'x');
        text += round % 2 ? '{' : '[';
        const size_t length = random() % 600;
        const uint32_t sparse = 1 + random() % 40; // one byte in about this many matters
        for (size_t i = 0; i < length; ++i) {
            if (random() % sparse != 0)
                text += 'a';
            else if (random() % 4 == 0) // a run of backslashes
                text += std::string(1 + random() % 6, '\\');
            else
                text += marks[random() % marks.size()];
        }
        const int depth = static_cast<int>(random() % 3);
        const int maxDepth = depth + 1 + static_cast<int>(random() % (round % 3 ? 12 : 1000));
        const int64_t expected = StepByBytes(text, open, depth, maxDepth);
        const ql::Result<uint64_t> end = ql::StepOverJson(text, open, depth, maxDepth);
        ASSERT_EQ(end.Ok() ? static_cast<int64_t>(end.Value()) : -1, expected)
            << text << " from " << open << " at depth " << depth << " of " << maxDepth;
    }
}

} // namespace
