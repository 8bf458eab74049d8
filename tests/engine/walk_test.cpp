#include "test_support.h"

#include <cvalue.h>
#include <generate_post.h>
#include <method_catalogue.h>
#include <progress.h>
#include <search.h>

#include <gtest/gtest.h>

namespace ql {
namespace {

using namespace test;

constexpr int32_t kLinksToPostsPlain = 20;
constexpr int32_t kDirectLinksPlain = 18;

// Records what the engine tells the window, and can ask for a cancel at a given status.
class RecordingSink : public StatusSink {
public:
    void SetIsOnline(bool busy) override { calls.push_back(busy ? "online" : "idle"); }
    void ShowStatus(bool showIt, const std::string& text) override {
        calls.push_back(showIt ? "show:" + text : "hide");
        if (showIt && text.rfind("Parsing", 0) == 0 && ++progressTexts == cancelAtProgressText)
            CancelRequested = true; // as the window's Cancel button does while ShowStatus runs
    }
    std::vector<std::string> calls;
    int progressTexts = 0;
    int cancelAtProgressText = 0;
};

// Every call of the tick moves the clock on by step milliseconds.
class SteppingClock {
public:
    explicit SteppingClock(uint32_t start, uint32_t step) : now_(start), step_(step) {
        SetTickSource([this] { return now_ += step_; });
    }
    ~SteppingClock() { SetTickSource({}); }

private:
    uint32_t now_;
    uint32_t step_;
};

class WalkTest : public ::testing::Test {
protected:
    std::string Fixture(const std::vector<PostSpec>& posts) {
        std::string path = dir_.File("posts.xml");
        WriteFile(path, ReadResponseXml(posts));
        return path;
    }

    // Generates method over the posts with BB code, so each line is one address.
    std::string Generate(int32_t method, const std::string& path, const std::string& search, int32_t& count,
                         StatusSink* sink = nullptr) {
        std::string text = "untouched";
        EXPECT_TRUE(GeneratePost(method, path, search, sink, text, count)) << messages_.Texts();
        return text;
    }

    TempDir dir_;
    MessageCapture messages_;
    SettingsScope settings_{post_format::BBCode};
};

TEST(CatalogueTest, MethodListIsNumberedFromZero) {
    std::vector<std::string> list = GetMethodList();
    ASSERT_EQ(list.size(), 27u);
    EXPECT_EQ(list.front(), "0. Wallpapers list, 250px");
    EXPECT_EQ(list[17], "17. Direct links to 1280px pictures");
    EXPECT_EQ(list[20], "20. Links to posts, plain");
    EXPECT_EQ(list.back(), "26. Ruby hash ADS, 500px");
}

TEST(CatalogueTest, WidthTextsAndPictureValue) {
    EXPECT_EQ(PictureWidthText(0), "1280");
    EXPECT_EQ(PictureWidthText(1), "500");
    EXPECT_EQ(PictureWidthText(2), "250");
    EXPECT_EQ(PictureWidthText(3), "75");
    EXPECT_EQ(PictureWidthText(4), "");
    EXPECT_EQ(PictureWidthText(-1), "");

    CValue value;
    EXPECT_TRUE(value.IsEqual());
    value.SetIMGElement("a");
    EXPECT_FALSE(value.IsEqual());
    value.SetURLElement("A");
    EXPECT_FALSE(value.IsEqual()) << "addresses compare case-sensitively";
    value.SetURLElement("a");
    EXPECT_TRUE(value.IsEqual());
}

TEST_F(WalkTest, PostsRunFromLastToFirstAndPhotosetsKeepFileOrder) {
    std::string path = Fixture({
        {.url = "P1", .urlWithSlug = "S1", .pictures = {Pic("A")}},
        {.type = "quote", .url = "Q", .urlWithSlug = "Q"},
        {.url = "P2", .urlWithSlug = "S2", .pictures = {Pic("B1"), Pic("B2"), Pic("B3")}},
        {.url = "P3", .urlWithSlug = "S3", .pictures = {Pic("C")}},
    });
    int32_t count = 0;
    EXPECT_EQ(Generate(kDirectLinksPlain, path, "", count), "C\r\nB1\r\nB2\r\nB3\r\nA");
    EXPECT_EQ(count, 3) << "posts are counted, not pictures, and only photo posts";
    EXPECT_EQ(Generate(kLinksToPostsPlain, path, "", count), "S3\r\nS2\r\nS1");
    EXPECT_EQ(count, 6) << "the count is raised, never reset";
}

TEST_F(WalkTest, SearchScopesCaseAndTrimming) {
    std::string path = Fixture({
        {.url = "caption", .urlWithSlug = "caption", .caption = "A black CAT sleeps", .tags = {"dog"}},
        {.url = "tag", .urlWithSlug = "tag", .caption = "nothing here", .tags = {"birds", "cat"}},
        {.url = "russian", .urlWithSlug = "russian", .caption = "Рыжий кот", .tags = {}},
        {.url = "french", .urlWithSlug = "french", .caption = "", .tags = {"été"}},
    });
    struct Case {
        int32_t where;
        const char* search;
        const char* expected;
    };
    const Case cases[] = {
        {search_where::Caption, "cat", "caption"},
        {search_where::Tags, "cat", "tag"},
        {search_where::CaptionAndTags, "cat", "tag\r\ncaption"},
        {search_where::CaptionAndTags, "  Cat \t", "tag\r\ncaption"},
        {search_where::CaptionAndTags, "КОТ", "russian"},
        {search_where::Tags, "ÉTÉ", "french"},
        {search_where::Caption, "ÉTÉ", ""},
        {search_where::CaptionAndTags, "zebra", ""},
        {search_where::CaptionAndTags, "   ", "french\r\nrussian\r\ntag\r\ncaption"},
    };
    for (const auto& c : cases) {
        Settings().SearchWhere = c.where;
        int32_t count = 0;
        std::string text = Generate(kLinksToPostsPlain, path, c.search, count);
        EXPECT_EQ(text, c.expected) << "where " << c.where << " search '" << c.search << "'";
        EXPECT_EQ(count, static_cast<int32_t>(std::count(text.begin(), text.end(), '\n') + !text.empty()));
    }
}

TEST(SearchTest, CaseFoldingCoversMoreThanAscii) {
    EXPECT_TRUE(ContainsIgnoringCase("straße", "STRASSE"));
    EXPECT_TRUE(ContainsIgnoringCase("ΣΟΦΊΑ", "σοφία"));
    EXPECT_FALSE(ContainsIgnoringCase("кошка", "кот"));
    // ASCII texts are searched without a folded copy; the needle is still folded in full.
    EXPECT_TRUE(ContainsIgnoringCase("a KELVIN b", "\u212Aelvin")) << "the Kelvin sign folds to k";
    EXPECT_TRUE(ContainsIgnoringCase("xxAuTuMn", "autumn"));
    EXPECT_FALSE(ContainsIgnoringCase("autum", "autumn"));
    EXPECT_FALSE(ContainsIgnoringCase("plain ascii", "é"));
}

TEST_F(WalkTest, MissingFileAndBadXmlAreReportedAndChangeNothing) {
    std::string bad = dir_.File("bad.xml");
    WriteFile(bad, "<tumblr>\n  <posts>\n    <post type='photo'>\n  </posts>\n</tumblr>\n");
    for (const std::string& path : {bad, dir_.File("missing.xml")}) {
        std::string text = "kept";
        int32_t count = 5;
        EXPECT_FALSE(GeneratePost(kDirectLinksPlain, path, "", nullptr, text, count));
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(count, 5);
    }
    ASSERT_EQ(messages_.Messages().size(), 2u);
    EXPECT_EQ(messages_.Messages()[0].text.rfind("Can't parse XML.\r\n\r\n", 0), 0u);
    EXPECT_NE(messages_.Messages()[0].text.find("line 4, column"), std::string::npos) << messages_.Texts();
    EXPECT_NE(messages_.Messages()[1].text.find("missing.xml"), std::string::npos);
    EXPECT_EQ(messages_.Messages()[0].style, MessageStyle::CriticalOk);
    EXPECT_EQ(messages_.Messages()[0].title, "Ombrelle - Quiverleaf");
}

TEST_F(WalkTest, NoFileAndUnknownMethodAreReported) {
    RecordingSink sink;
    std::string text = "kept";
    int32_t count = 0;
    EXPECT_FALSE(GeneratePost(0, "", "", &sink, text, count));
    EXPECT_TRUE(sink.calls.empty()) << "no busy state without a file";
    std::string path = Fixture({{.url = "u", .urlWithSlug = "u", .pictures = {Pic("A")}}});
    for (int32_t method : {-1, 27}) {
        EXPECT_FALSE(GeneratePost(method, path, "", &sink, text, count));
    }
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(messages_.Texts(), "You didn't get any XML yet.\n"
                                 "Something nasty happens! Method is not defined!\n"
                                 "Something nasty happens! Method is not defined!\n");
    std::vector<std::string> onceTornDown = {"online", "show:Loading XML file...", "hide", "idle"};
    ASSERT_EQ(sink.calls.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(sink.calls.begin(), sink.calls.begin() + 4), onceTornDown);
}

TEST_F(WalkTest, ProgressShowsPostNumbersAndCancelKeepsTheOldText) {
    std::string path = Fixture({
        {.url = "1", .urlWithSlug = "1", .pictures = {Pic("A")}},
        {.url = "2", .urlWithSlug = "2", .pictures = {Pic("B")}},
        {.url = "3", .urlWithSlug = "3", .pictures = {Pic("C")}},
    });
    SteppingClock clock(1000, 300); // every post is 300 ms after the last: each shows progress
    RecordingSink sink;
    int32_t count = 0;
    EXPECT_EQ(Generate(kLinksToPostsPlain, path, "", count, &sink), "3\r\n2\r\n1");
    std::vector<std::string> expected = {"online",
                                         "show:Loading XML file...",
                                         "show:Parsing XML nodes...\r\n1 of 3",
                                         "show:Parsing XML nodes...\r\n2 of 3",
                                         "show:Parsing XML nodes...\r\n3 of 3",
                                         "hide",
                                         "idle"};
    EXPECT_EQ(sink.calls, expected);

    RecordingSink cancelling;
    cancelling.cancelAtProgressText = 2;
    std::string text = "previous";
    count = 0;
    EXPECT_FALSE(GeneratePost(kLinksToPostsPlain, path, "", &cancelling, text, count));
    EXPECT_EQ(text, "previous");
    EXPECT_EQ(count, 1) << "the post before the cancel was counted";
    EXPECT_EQ(cancelling.calls[cancelling.calls.size() - 3], "show:Cancelling...");
    EXPECT_TRUE(messages_.Messages().empty()) << "a cancel shows no message";
    ASSERT_TRUE(CancelRequested);
    RecordingSink next;
    count = 0;
    EXPECT_EQ(Generate(kLinksToPostsPlain, path, "", count, &next), "3\r\n2\r\n1")
        << "the next generation starts with the cancel cleared";
}

TEST_F(WalkTest, ProgressIsThrottledAndSurvivesTheTickWrapping) {
    XmlNodeList posts; // only its length matters to the progress text
    RecordingSink sink;
    bool result = true;
    uint32_t now = 0;
    SetTickSource([&now] { return now; });

    LastProgressTick = 4294967000.0;
    now = 100; // the counter wrapped past 4294967295
    EXPECT_TRUE(ReportParsingProgress(0, posts, &sink, result));
    EXPECT_EQ(LastProgressTick, 0.0);
    EXPECT_TRUE(sink.calls.empty()) << "less than 250 ms since the reset";
    now = 249;
    ReportParsingProgress(0, posts, &sink, result);
    EXPECT_TRUE(sink.calls.empty());
    now = 250;
    ReportParsingProgress(0, posts, &sink, result);
    EXPECT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(LastProgressTick, 250.0);
    now = 4294967295u; // the highest tick reads as unsigned, not as -1
    ReportParsingProgress(0, posts, &sink, result);
    EXPECT_EQ(LastProgressTick, 4294967295.0);
    EXPECT_TRUE(ReportParsingProgress(0, posts, nullptr, result)) << "no sink: no progress and no cancel";
    EXPECT_TRUE(result);
    SetTickSource({});
}

} // namespace
} // namespace ql
