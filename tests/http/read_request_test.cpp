/*
 * Checks the two text steps behind a read request, with no server involved: BuildReadTarget turns
 * a tag and two optional numbers into a request target, and ParseRoundedInt32 turns text into a
 * 32-bit number or an error. Both tests run tables of cases and label a failure with its input.
 */
#include "services/http/read_request.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

TEST(ReadRequestTest, TargetHoldsTheGivenPiecesWithoutATrailingSeparator) {
    struct Case {
        const char* tag;
        // An empty optional leaves its parameter out, while 0 is a value like others and gives
        // start=0.
        std::optional<int32_t> start;
        std::optional<int32_t> count;
        const char* target;
    };
    const Case cases[] = {
        {"", {}, {}, "/api/read?filter=text&type=photo"},
        {"cats", 20, 50, "/api/read?filter=text&type=photo&tagged=cats&start=20&num=50"},
        {"", 0, {}, "/api/read?filter=text&type=photo&start=0"},
        {"", {}, 7, "/api/read?filter=text&type=photo&num=7"},
        {"", -5, {}, "/api/read?filter=text&type=photo&start=-5"},
        // The tag cannot change the query: it is percent-encoded as UTF-8.
        {"cats & dogs#1=2", {}, {}, "/api/read?filter=text&type=photo&tagged=cats%20%26%20dogs%231%3D2"},
        {"кот", {}, {}, "/api/read?filter=text&type=photo&tagged=%D0%BA%D0%BE%D1%82"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildReadTarget(c.tag, c.start, c.count), c.target) << c.tag;
}

TEST(ReadRequestTest, NumbersRoundHalvesToEvenAndStayWithin32Bits) {
    // 2147483648 does not fit a 32-bit int before the minus sign applies, so the lowest value is
    // spelled as a subtraction.
    const std::pair<const char*, int32_t> good[] = {{"20", 20},
                                                    {"-5", -5},
                                                    {"2.5", 2},
                                                    {"3.5", 4},
                                                    {"-2.5", -2},
                                                    {"1e3", 1000},
                                                    {"2147483647", 2147483647},
                                                    {"-2147483648", -2147483647 - 1}};
    for (const auto& [text, expected] : good) {
        const ql::Result<int32_t> parsed = ParseRoundedInt32(text);
        // Value() is read after success alone; a failed parse falls back to 0 and is reported by
        // the check below.
        const int32_t value = parsed ? parsed.Value() : 0;
        EXPECT_TRUE(parsed) << text << ": " << parsed.ErrorText();
        EXPECT_EQ(value, expected) << text;
    }
    for (const char* bad :
         {"abc", "2147483648", "-2147483649", "1e99", "0x10", "nan", "inf", "5 5", "", "."}) {
        const ql::Result<int32_t> parsed = ParseRoundedInt32(bad);
        EXPECT_FALSE(parsed) << bad;
        EXPECT_FALSE(parsed.ErrorText().empty()) << bad;
    }
}

} // namespace
} // namespace ql
