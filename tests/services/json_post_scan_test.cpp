#include "services/json/json_post_scan.h"
#include "services/json/v2_backup.h"
#include "services/support/two_parts.h"
#include "services/xml/xml_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ql::JsonPostRanges;
using ql::JsonScanDepth;
using ql::Result;
using ql::ScanJsonPosts;

namespace {

std::string Repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A string value whose text holds n backslashes and then a quote: with n even the quote closes
// the string, with n odd it is escaped and the string goes on past brackets.
std::string BackslashesBeforeQuote(int n) {
    const std::string value = "\"a" + std::string(static_cast<size_t>(n), '\\') + "\"";
    return n % 2 == 0 ? value : value + "]}[{\"";
}

// One post of several KB: strings crossing many 64-byte blocks, escapes and brackets among them.
std::string LongPost() {
    std::string post = "{~\"id\": 7, \"type\": \"photo\", \"caption\": \"";
    for (int i = 0; i < 60; ++i)
        post += "<p>{x}</p> [\\\"" + std::string(static_cast<size_t>(i % 7), 'q') + "\\\\\\\" ]\\u005C\\/ ";
    post += "\", \"photos\": [";
    for (int i = 0; i < 20; ++i)
        post += std::string(i ? ", " : "") + "{~\"alt_sizes\": [{\"url\": \"https://a/" + std::to_string(i) +
                "]}\", \"width\": 500}, {}], \"caption\": \"" + std::string(90, 'w') + "\\\\\"}";
    return post + "]}";
}

std::string Describe(const Result<JsonPostRanges>& scan) {
    if (!scan)
        return "fault " + scan.ErrorText() + " at " + std::to_string(scan.GetError().line) + ":" +
               std::to_string(scan.GetError().column);
    std::string out = "ok blog " + std::to_string(scan.Value().blog.begin) + "-" +
                      std::to_string(scan.Value().blog.end) + " posts";
    for (const ql::JsonRange& post : scan.Value().posts)
        out += " " + std::to_string(post.begin) + "-" + std::to_string(post.end);
    return out;
}

// The text with blanks before it and in place of each ~ (put where blanks may be, inside the
// values stepped over): every construct after a ~ lies at every place of a 64-byte block, both
// in the text and from the start of the value around it.
std::string Shifted(const std::string& text, int blanks) {
    const std::string pad(static_cast<size_t>(blanks), ' ');
    std::string out = pad;
    for (char c : text)
        out += c == '~' ? pad : std::string(1, c);
    return out;
}

// Texts whose scans the quick step must not change: valid ones, and faults it stops at itself
// (then the full scan's fault is given) or that lie outside what it steps over.
TEST(JsonPostScanTest, QuickScanGivesWhatTheFullScanGivesAtEveryBlockOffset) {
    const std::string deep = "[{~\"a\": " + std::string(998, '[') + std::string(998, ']') + "}]";
    const std::string tooDeep = "[{~\"a\": " + std::string(999, '[') + std::string(999, ']') + "}]";
    std::vector<std::string> texts = {
        "{\"meta\": {\"status\": 200}, \"response\": {\"blog\": {\"name\": \"b\", \"url\": \"u]\"}, "
        "\"posts\": "
        "[{~\"id\": 1, \"s\": \"a]}[{b\"}, {~\"id\": 2, \"t\": [\"x\", \"}\"]}], \"total_posts\": 2}}",
        "[{~\"a\": \"he said \\\"}\\\" then ]\"}, {~\"b\": \"\\\\\"}, {~\"c\": \"\\\\\\\\\\\"{\"}]",
        "[{~\"u\": \"\\u0022}\\u005C\\u005c\", \"v\": \"\\/\\b\\f\\n\\r\\t\"}]",
        "[{~\"a\": {\"b\": [1, [2, {\"c\": []}], {}]}, \"d\": [[[]]]}, {~}, [~], [~{}], {~\"e\": {}}]",
        "{\"liked_posts\": [{~\"id\": 3}], \"blog\": {\"name\": \"{\"}}",
        // The top object as the post, its own objects stepped over; then one holding a list,
        // whose stepped objects are checked afterwards.
        "{\"id\": 1, \"photos\": [~{\"alt_sizes\": [{\"url\": \"a]\"}]}], \"caption\": \"x\"}",
        "{\"meta\": {~\"x\": [1, {\"y\": \"}\"}]}, \"response\": {\"posts\": [{\"id\": 1}]}}",
        "{\"meta\": {~\"x\": [1 2]}, \"response\": {\"posts\": [{\"id\": 1}]}}",
        deep,
        "[" + LongPost() + ", " + LongPost() + "]\n",
        // Faults the quick step stops at, or that lie beside the posts.
        tooDeep,
        "[{~\"a\": \"}\"",
        "[{~\"a\": [1, 2]",
        "[{~\"a\": \"x\\\"}]",
        "[{~\"a\": \\\"x\"}]",
        "[{~\"a\": \"x\"}, \"\\\"]",
        "[{~\"a\": 1}}]",
        "{\"response\": {\"posts\": [{~\"id\": 1}] x}}",
        "[{~\"a\": 1} {\"b\": 2}]",
        "[" + LongPost(),
        "",
    };
    std::string runs = "[{~";
    for (int n = 1; n <= 5; ++n)
        runs +=
            std::string(n > 1 ? ", " : "") + "\"k" + std::to_string(n) + "\": " + BackslashesBeforeQuote(n);
    texts.push_back(runs + "}, {~\"s\": " + BackslashesBeforeQuote(5) + "}]");

    for (const std::string& text : texts) {
        for (int blanks = 0; blanks < 64; ++blanks) {
            const std::string shifted = Shifted(text, blanks);
            const Result<JsonPostRanges> full = ScanJsonPosts(shifted);
            const Result<JsonPostRanges> quick = ScanJsonPosts(shifted, nullptr, JsonScanDepth::Quick);
            ASSERT_EQ(Describe(quick), Describe(full)) << shifted;
            if (full)
                ASSERT_FALSE(quick.Value().postsChecked) << "the quick scan was done in full: " << shifted;
        }
    }
}

// A fault inside what the quick step passes over unchecked (its strings, its commas, the kind of
// its brackets) is found when the post is parsed: the reader then gives the full scan's fault.
TEST(JsonPostScanTest, FaultSteppedOverIsTheFullScansWhenThePostsAreRead) {
    const std::vector<std::string> texts = {
        "[{~\"id\": 1, \"type\": \"photo\", \"tags\": [\"a\"}, \"b\": {1]}]",
        "[{~\"id\": 1, \"type\": \"photo\", \"tags\": [1 2]}]",
        "[{~\"id\": 1, \"type\": \"photo\"}, {\"id\": 2, \"type\": tru}]",
        "[{~\"id\": 1, \"type\": \"photo\", \"caption\": \"" + std::string(100, 'a') + "\t{\"}]",
        "[{~\"id\": 1, \"type\": \"photo\", \"caption\": \"" + Repeated("\\/", 40) + "\\x]\"}]",
        "[{~\"id\": 1, \"type\": \"photo\", \"caption\": \"\\u12G4\"}]",
        "{\"response\": {\"posts\": [{~\"id\": 1, \"type\": \"photo\", \"a\": {\"b\": [}]}]}}",
    };
    for (const std::string& text : texts) {
        for (int blanks = 0; blanks < 64; ++blanks) {
            const std::string shifted = Shifted(text, blanks);
            ASSERT_TRUE(ScanJsonPosts(shifted, nullptr, JsonScanDepth::Quick).Ok())
                << "left to the parser: " << shifted;
            const Result<JsonPostRanges> full = ScanJsonPosts(shifted);
            ASSERT_FALSE(full.Ok()) << shifted;
            const ql::Result<ql::V2Backup> read = ql::ReadV2Text(shifted, {}, nullptr);
            ASSERT_FALSE(read.Ok() || read.Cancelled()) << shifted;
            ASSERT_EQ(read.ErrorText(), "Not valid JSON: " + full.ErrorText()) << shifted;
            ASSERT_EQ(read.GetError().line, full.GetError().line) << shifted;
            ASSERT_EQ(read.GetError().column, full.GetError().column) << shifted;
        }
    }
}

} // namespace

// A big posts list is scanned in two halves at once, the second from a likely post start past the
// middle; the result is the one-thread scan's whatever that guess turns out to be.
TEST(JsonPostScanTest, BigListScannedInTwoHalvesGivesTheOneThreadScan) {
    // Posts whose lists hold objects that begin with the posts' own first key, so many guesses
    // land inside a post first.
    std::string post = R"({"type":"photo","id":1,"content":[)";
    for (int k = 0; k < 40; ++k)
        post += std::string(k ? "," : "") + R"({"type":"image","url":"},{\"type\":\"x\"}"})";
    post += R"(],"caption":"x"})";
    // Past the size from which the list is split, by a quarter.
    const uint64_t big = ql::kSplitFromBytes + ql::kSplitFromBytes / 4;
    std::string posts;
    while (posts.size() < big)
        posts += (posts.empty() ? "" : ",\n ") + post;
    const std::string response = R"({"response":{"blog":{"url":"u"},"posts":[)" + posts + "]}}";
    const std::string withTail =
        R"({"posts":[)" + posts + R"(],"tail":")" + std::string(3u << 20, 't') + "\"}";
    // One huge post, then small ones: a guess inside its list is a list that ends close to the
    // text's end, so it seems right until the scan from the start passes it.
    std::string huge = R"({"type":"photo","id":2,"content":[)";
    while (huge.size() < big)
        huge += R"({"type":"image","url":"u"},)";
    huge += R"({"type":"image"}]})";
    const std::string hugeFirst = R"({"posts":[)" + huge + "," + post + "," + post + "]}";
    std::string brokenLate = response; // a fault between two posts of the second half
    brokenLate[brokenLate.rfind(",\n {")] = ';';
    std::string closedEarly = response; // the list closed near its end, the object then broken
    closedEarly[closedEarly.rfind(",\n {")] = ']';

    for (const std::string* text :
         std::vector<const std::string*>{&response, &withTail, &hugeFirst, &brokenLate, &closedEarly}) {
        const std::string quick = Describe(ScanJsonPosts(*text, nullptr, JsonScanDepth::Quick));
        const std::string full = Describe(ScanJsonPosts(*text, nullptr, JsonScanDepth::Full));
        const size_t differ =
            std::mismatch(quick.begin(), quick.end(), full.begin(), full.end()).first - quick.begin();
        EXPECT_EQ(quick.size(), full.size()) << text->size();
        EXPECT_EQ(differ, quick.size())
            << text->size() << ": " << quick.substr(differ > 40 ? differ - 40 : 0, 80) << " against "
            << full.substr(differ > 40 ? differ - 40 : 0, 80);
    }
    EXPECT_TRUE(ScanJsonPosts(response, nullptr, JsonScanDepth::Quick).Ok());
}
