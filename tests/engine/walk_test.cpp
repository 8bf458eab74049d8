/*
 * Drives GeneratePost over small XML backups written to a temporary directory and compares the
 * joined text, the post count, the messages and the exact sequence of status calls. The walk tests
 * share a fixture that writes the posts, builds the request from changeable settings and hands
 * back the result. A recording sink notes what the engine reports and can raise the cancel flag
 * from inside a progress call, while a stepping clock takes the place of real time, so progress
 * texts do not depend on the speed of the machine. Further tests call the catalogue, the search
 * and the progress reporter directly, and the last ones feed very large values and document type
 * declarations through the whole path.
 */
#include "tests/support/test_support.h"

#include "engine/cvalue.h"
#include "engine/generate_post.h"
#include "engine/method_catalogue.h"
#include "engine/progress.h"
#include "engine/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace ql {
namespace {

using namespace test;

// Method numbers are positions in the list that GetMethodList returns; the catalogue test below
// pins entry 20 to this method.
constexpr int32_t kLinksToPostsPlain = 20;
constexpr int32_t kDirectLinksPlain = 18;

// Records what the engine tells the window, and can ask for a cancel at a given progress text,
// as the window's Cancel button does while the text is shown.
class RecordingSink : public StatusSink {
  public:
    void SetIsOnline(bool busy) override { calls.push_back(busy ? "online" : "idle"); }
    void ShowStatus(bool showIt, const std::string& text) override {
        calls.push_back(showIt ? "show:" + text : "hide");
        // The counter moves only for shown texts that begin with "Parsing", so the loading text
        // does not count. The increment comes before the comparison, so the first progress text is
        // number 1 and the default of 0 never asks for a cancel.
        if (showIt && text.rfind("Parsing", 0) == 0 && ++progressTexts == cancelAtProgressText)
            cancel.store(true);
    }
    // The calls in the order they arrived, as short strings, so a test can compare a whole run,
    // its ending included, with one vector.
    std::vector<std::string> calls;
    int progressTexts = 0;
    int cancelAtProgressText = 0;
    // The engine is given a pointer to this flag, so the sink must outlive the GeneratePost call
    // that watches it.
    std::atomic<bool> cancel{false};
};

// Every call of the tick moves the clock on by step milliseconds.
TickSource SteppingClock(uint32_t start, uint32_t step) {
    // The step is added before the value is returned: with start 1000 and step 300 the first
    // reading is 1300, the next 1600. The running time lives inside the closure, so each call of
    // SteppingClock starts afresh.
    return [now = start, step]() mutable { return now += step; };
}

// GoogleTest builds a new fixture object for each test, so the directory and any change a test
// makes to settings_ end with that test.
class WalkTest : public ::testing::Test {
  protected:
    // The file name is fixed, so a second call within one test would replace the first backup.
    std::string Fixture(const std::vector<TestPost>& posts) {
        std::string path = dir_.File("posts.xml");
        WriteFile(path, ReadResponseXml(posts));
        return path;
    }

    // Generates method over the posts in BB code, so each line is one address.
    GenerationResult Generate(int32_t method, const std::string& path, const std::string& search,
                              const GenerationWatch& watch = {}) {
        // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can only be used in a
        // function that returns void. A failed run is therefore reported here, but the caller
        // still gets the result.
        GenerationResult result = GeneratePost(Request(method, path, search, settings_), watch);
        EXPECT_TRUE(result.Ok()) << MessageTexts(result);
        return result;
    }

    TempDir dir_;
    GenerationSettings settings_ = SettingsFor(post_format::BBCode);
};

TEST(CatalogueTest, MethodListIsNumberedFromZero) {
    std::vector<std::string> list = GetMethodList();
    // Fatal, because the lines below index the list. 27 entries numbered from zero end at 26,
    // which makes 27 the first invalid method number used in NoFileAndUnknownMethodAreReported.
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
    // Numbers on either side of the range 0 to 3 give an empty text rather than an error.
    EXPECT_EQ(PictureWidthText(4), "");
    EXPECT_EQ(PictureWidthText(-1), "");

    CValue value;
    // Both addresses start out empty and so count as equal; setting just one of them to "a" makes
    // them differ.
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
    GenerationResult links = Generate(kDirectLinksPlain, path, "");
    // Only the order of posts is reversed: P3 gives C, P2 gives B1 to B3 as they stand in the
    // file, the quote gives nothing and P1 gives A. That is five lines from three posts, which is
    // why the count below is 3.
    EXPECT_EQ(links.Value().text, "C\r\nB1\r\nB2\r\nB3\r\nA");
    EXPECT_EQ(links.Value().itemCount, 3) << "posts are counted, not pictures, and only photo posts";
    EXPECT_EQ(Generate(kLinksToPostsPlain, path, "").Value().text, "S3\r\nS2\r\nS1");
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
    // Matches come out last post first, so "tag" stands before "caption". A search of blanks alone
    // is trimmed to nothing and selects every post. The word "ÉTÉ" exists only as a tag, so the
    // same search finds the post under Tags and nothing under Caption.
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
        settings_.SearchWhere = c.where;
        GenerationResult result = Generate(kLinksToPostsPlain, path, c.search);
        const std::string& text = result.Value().text;
        EXPECT_EQ(text, c.expected) << "where " << c.where << " search '" << c.search << "'";
        // This method gives one line per post, so the count can be derived from the text:
        // "tag\r\ncaption" has one line feed, plus one for not being empty, which makes 2; an
        // empty text gives 0.
        EXPECT_EQ(result.Value().itemCount,
                  static_cast<int32_t>(std::count(text.begin(), text.end(), '\n') + !text.empty()));
    }
}

// The caption searched is its whole text value, blanks between its elements included.
TEST_F(WalkTest, SearchSeesTheBlanksBetweenACaptionsElements) {
    // Written by hand to control the single blank between the two inner elements. If that blank
    // were dropped, the caption would read "catdog" and the search would find nothing.
    const std::string path = dir_.File("blanks.xml");
    WriteFile(path, "<tumblr><posts><post type=\"photo\" url=\"u\" url-with-slug=\"s\">"
                    "<photo-caption><b>cat</b> <i>dog</i></photo-caption>"
                    "<photo-url max-width=\"1280\">p</photo-url></post></posts></tumblr>");
    settings_.SearchWhere = search_where::Caption;
    GenerationResult found = Generate(kLinksToPostsPlain, path, "cat dog");
    ASSERT_TRUE(found.Ok()) << MessageTexts(found);
    EXPECT_EQ(found.Value().text, "s");
}

TEST(SearchTest, CaseFoldingCoversMoreThanAscii) {
    // Folding can change the length of a text: "ß" folds to "ss", so both sides become "strasse".
    // A comparison character by character would miss this.
    EXPECT_TRUE(ContainsIgnoringCase("straße", "STRASSE"));
    EXPECT_TRUE(ContainsIgnoringCase("ΣΟΦΊΑ", "σοφία"));
    EXPECT_FALSE(ContainsIgnoringCase("кошка", "кот"));
    // ASCII texts are searched without a folded copy; the needle is still folded in full.
    EXPECT_TRUE(ContainsIgnoringCase("a KELVIN b", "\u212Aelvin")) << "the Kelvin sign folds to k";
    EXPECT_TRUE(ContainsIgnoringCase("xxAuTuMn", "autumn"));
    // The text matches to its end but is one letter shorter than the needle, so a match must not
    // be reported on running out of text.
    EXPECT_FALSE(ContainsIgnoringCase("autum", "autumn"));
    EXPECT_FALSE(ContainsIgnoringCase("plain ascii", "é"));
}

TEST_F(WalkTest, MissingFileAndBadXmlComeBackAsMessages) {
    // The post element is still open when the closing tag of posts arrives on the fourth line,
    // which is the line the message is expected to name.
    std::string bad = dir_.File("bad.xml");
    WriteFile(bad, "<tumblr>\n  <posts>\n    <post type='photo'>\n  </posts>\n</tumblr>\n");
    GenerationResult badXml = GeneratePost(Request(kDirectLinksPlain, bad, "", settings_));
    GenerationResult missing =
        GeneratePost(Request(kDirectLinksPlain, dir_.File("missing.xml"), "", settings_));
    for (const GenerationResult* result : {&badXml, &missing}) {
        EXPECT_TRUE(!result->Ok() && !result->Cancelled());
        // Fatal, because the next lines read element 0.
        ASSERT_EQ(MessagesToShow(*result).size(), 1u);
        EXPECT_EQ(MessagesToShow(*result)[0].text.rfind("Can't parse XML.\r\n\r\n", 0), 0u);
        EXPECT_EQ(MessagesToShow(*result)[0].style, MessageStyle::CriticalOk);
    }
    EXPECT_NE(MessagesToShow(badXml)[0].text.find("line 4, column"), std::string::npos)
        << MessageTexts(badXml);
    EXPECT_NE(MessagesToShow(missing)[0].text.find("missing.xml"), std::string::npos);
}

TEST_F(WalkTest, NoFileAndUnknownMethodAreReported) {
    RecordingSink sink;
    // Method 0 is valid, so the empty path alone causes the message. It is reported before the
    // busy state is set, hence no sink calls at all.
    GenerationResult noFile = GeneratePost(Request(0, "", "", settings_), {.sink = &sink});
    EXPECT_TRUE(!noFile.Ok() && !noFile.Cancelled());
    EXPECT_EQ(MessageTexts(noFile), "You didn't get any XML yet.\n");
    EXPECT_TRUE(sink.calls.empty()) << "no busy state without a file";

    std::string path = Fixture({{.url = "u", .urlWithSlug = "u", .pictures = {Pic("A")}}});
    // The nearest numbers outside the valid range of 0 to 26.
    for (int32_t method : {-1, 27}) {
        sink.calls.clear();
        GenerationResult result = GeneratePost(Request(method, path, "", settings_), {.sink = &sink});
        EXPECT_TRUE(!result.Ok() && !result.Cancelled());
        ASSERT_EQ(MessagesToShow(result).size(), 1u);
        EXPECT_EQ(MessagesToShow(result)[0].text, "Something nasty happens! Method is not defined!");
        EXPECT_EQ(MessagesToShow(result)[0].style, MessageStyle::CriticalOk);
        // The method number is rejected only after loading has been announced, so the run must
        // still hide the status and go back to idle; otherwise the window would stay busy after
        // the error.
        std::vector<std::string> tornDown = {"online", "show:Loading XML file...", "hide", "idle"};
        EXPECT_EQ(sink.calls, tornDown);
    }
}

TEST_F(WalkTest, ProgressShowsPostNumbersAndCancelStopsWithoutText) {
    std::string path = Fixture({
        {.url = "1", .urlWithSlug = "1", .pictures = {Pic("A")}},
        {.url = "2", .urlWithSlug = "2", .pictures = {Pic("B")}},
        {.url = "3", .urlWithSlug = "3", .pictures = {Pic("C")}},
    });
    // Every post is 300 ms after the last: each shows progress.
    RecordingSink sink;
    GenerationResult result =
        Generate(kLinksToPostsPlain, path, "",
                 {.sink = &sink, .cancel = &sink.cancel, .tick = SteppingClock(1000, 300)});
    // The counter in the progress texts follows the walk, not the file: "1 of 3" belongs to the
    // post with url 3, the last in the file.
    EXPECT_EQ(result.Value().text, "3\r\n2\r\n1");
    std::vector<std::string> expected = {"online",
                                         "show:Loading XML file...",
                                         "show:Parsing XML nodes...\r\n1 of 3",
                                         "show:Parsing XML nodes...\r\n2 of 3",
                                         "show:Parsing XML nodes...\r\n3 of 3",
                                         "hide",
                                         "idle"};
    EXPECT_EQ(sink.calls, expected);

    // A fresh sink, so that its calls, its text counter and its cancel flag start clean for the
    // second run.
    RecordingSink cancelling;
    cancelling.cancelAtProgressText = 2;
    // A cancelled run gives no text, so the number of posts done is read through this pointer in
    // the watch instead of from the result.
    int32_t counted = 0;
    GenerationResult cancelled =
        GeneratePost(Request(kLinksToPostsPlain, path, "", settings_), {.sink = &cancelling,
                                                                        .cancel = &cancelling.cancel,
                                                                        .tick = SteppingClock(1000, 300),
                                                                        .itemCount = &counted});
    EXPECT_TRUE(cancelled.Cancelled());
    EXPECT_EQ(counted, 1) << "the post before the cancel was counted";
    EXPECT_TRUE(MessagesToShow(cancelled).empty()) << "a cancel shows no message";
    std::vector<std::string> cancelEnd = {"show:Parsing XML nodes...\r\n2 of 3", "show:Cancelling...", "hide",
                                          "idle"};
    // The start of the run is already checked above; here only the last four calls matter. The
    // flag is raised while "2 of 3" is showing, and the cancel text must come before the same hide
    // and idle as in a normal end.
    EXPECT_EQ(std::vector<std::string>(cancelling.calls.end() - 4, cancelling.calls.end()), cancelEnd);
}

TEST_F(WalkTest, CancelIsSeenAtTheNextPostEvenBetweenProgressTexts) {
    std::string path = Fixture({
        {.url = "1", .urlWithSlug = "1", .pictures = {Pic("A")}},
        {.url = "2", .urlWithSlug = "2", .pictures = {Pic("B")}},
    });
    std::atomic<bool> cancel{true}; // set before the walk: no post is visited, no sink is needed
    GenerationResult result =
        GeneratePost(Request(kLinksToPostsPlain, path, "", settings_), {.cancel = &cancel});
    EXPECT_TRUE(result.Cancelled());
}

TEST(ProgressTest, ThrottledTo250MsAndSurvivesTheTickWrapping) {
    RecordingSink sink;
    // 296 ticks below the point where a 32-bit counter returns to zero.
    uint32_t now = 4294967000u;
    // The tick captures now by reference, so assigning to now below is what moves the clock.
    ProgressReporter progress({.sink = &sink, .tick = [&now] { return now; }}, "");
    EXPECT_TRUE(progress.ReportParsingProgress(9, 10));
    EXPECT_EQ(sink.calls.size(), 1u) << "the first post of a walk shows its progress";
    EXPECT_EQ(progress.LastProgressTick(), 4294967000.0);

    // Plain unsigned subtraction would give 100 - 4294967000 = 396 after wrapping and would show a
    // text. The expected behaviour is different: a tick lower than the last one sets the last tick
    // to 0, and the 250 ms are counted from there, so 249 is still silent and 250 shows.
    now = 100; // the counter wrapped past 4294967295
    progress.ReportParsingProgress(8, 10);
    EXPECT_EQ(progress.LastProgressTick(), 0.0);
    EXPECT_EQ(sink.calls.size(), 1u) << "less than 250 ms since the reset";
    now = 249;
    progress.ReportParsingProgress(7, 10);
    EXPECT_EQ(sink.calls.size(), 1u);
    now = 250;
    progress.ReportParsingProgress(6, 10);
    ASSERT_EQ(sink.calls.size(), 2u);
    // The first argument is how many posts are left, not how many are done: 10 - 6 = 4.
    EXPECT_EQ(sink.calls.back(), "show:Parsing XML nodes...\r\n4 of 10");
    now = 4294967295u; // the highest tick reads as unsigned, not as -1
    progress.ReportParsingProgress(0, 10);
    EXPECT_EQ(progress.LastProgressTick(), 4294967295.0);

    ProgressReporter silent({}, "");
    EXPECT_TRUE(silent.ReportParsingProgress(0, 10)) << "no sink and no flag: no progress and no cancel";
}

TEST(ProgressTest, CountsAreGroupedByTheSeparatorGiven) {
    RecordingSink sink;
    ProgressReporter progress({.sink = &sink, .tick = [] { return 1000u; }}, "\u202F");
    // 281183 in total less 119985 left gives the 161198 shown. This is the reporter's first call,
    // so the constant tick does not hold the text back.
    progress.ReportParsingProgress(119'985, 281'183);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0], "show:Parsing XML nodes...\r\n161\u202F198 of 281\u202F183");
    // ParsingProgressText takes the number done directly, unlike the reporter. With an empty
    // separator 1000 stays ungrouped.
    EXPECT_EQ(ParsingProgressText(999, 1000, ""), "Parsing XML nodes...\r\n999 of 1000");
}

} // namespace
} // namespace ql

namespace ql {
namespace {

using namespace test;

// Shapes of real and synthetic backups that a checking or parsing pass must not choke on.
TEST(LargeShapesTest, LongValuesManyTagsAndLargePhotosetsGenerate) {
    TempDir dir;
    std::string path = dir.File("large.xml");
    const std::string longAddress = "http://b/" + std::string(50 << 20, 'a'); // a 50 MB attribute
    const std::string longCaption = std::string(20 << 20, 'c');               // a 20 MB line
    std::vector<Picture> photoset;
    for (int i = 0; i < 10000; ++i)
        photoset.push_back(Pic("http://m/" + std::to_string(i)));
    TestPost manyTags{.url = "tags", .urlWithSlug = "tags", .pictures = {Pic("T")}};
    manyTags.tags.assign(1000000, "t"); // a million tags, the last one different
    // With the one match at the very end, the search has to go through the whole list of tags to
    // find it.
    manyTags.tags.back() = "needle";
    WriteFile(path,
              ReadResponseXml({
                  {.url = "long", .urlWithSlug = longAddress, .caption = longCaption, .pictures = {Pic("L")}},
                  {.url = "set", .urlWithSlug = "set", .pictures = photoset},
                  manyTags,
              }));
    GenerationSettings settings = SettingsFor(post_format::BBCode);
    GenerationResult links = GeneratePost(Request(kDirectLinksPlain, path, "", settings));
    ASSERT_TRUE(links.Ok()) << MessageTexts(links);
    // One address from the tagged post, 10000 from the photoset and one from the long post make
    // 10002 lines, and so 10001 separators.
    EXPECT_EQ(std::count(links.Value().text.begin(), links.Value().text.end(), '\n'), 10001);
    GenerationResult posts = GeneratePost(Request(kLinksToPostsPlain, path, "", settings));
    ASSERT_TRUE(posts.Ok());
    EXPECT_EQ(posts.Value().text, "tags\r\nset\r\n" + longAddress);
    // Only the third post has tags, and just its last one matches, ignoring case.
    settings.SearchWhere = search_where::Tags;
    GenerationResult found = GeneratePost(Request(kLinksToPostsPlain, path, "NEEDLE", settings));
    ASSERT_TRUE(found.Ok());
    EXPECT_EQ(found.Value().text, "tags");
}

// A document type declaration may name outside files; none is ever read, and an entity it
// declares is refused, not expanded.
TEST(LargeShapesTest, ExternalDtdsAndEntitiesAreNeverLoaded) {
    TempDir dir;
    // The file really exists and holds a known word, so a parser that followed either reference
    // below would have something to load.
    std::string secret = dir.File("secret.txt");
    WriteFile(secret, "SECRET");
    std::string path = dir.File("external.xml");
    const std::string posts = "<tumblr><posts><post type=\"photo\" url-with-slug=\"s\">"
                              "<photo-url max-width=\"1280\">A</photo-url></post></posts></tumblr>";
    // The declaration names an outside file, but the posts use nothing from it, so the backup must
    // still generate as if the declaration were absent.
    WriteFile(path, "<?xml version=\"1.0\"?>\n<!DOCTYPE tumblr SYSTEM \"file://" + secret + "\">\n" + posts);
    GenerationResult plain =
        GeneratePost(Request(kDirectLinksPlain, path, "", SettingsFor(post_format::BBCode)));
    ASSERT_TRUE(plain.Ok()) << MessageTexts(plain);
    EXPECT_EQ(plain.Value().text, "A");

    // The same path is written again, now with the entity standing where the picture address
    // belongs. Here generation must fail with a message naming the entity, and the content of the
    // outside file must not turn up in that message.
    WriteFile(path, "<?xml version=\"1.0\"?>\n<!DOCTYPE tumblr [<!ENTITY leak SYSTEM \"file://" + secret +
                        "\">]>\n<tumblr><posts><post type=\"photo\"><photo-url max-width=\"1280\">&leak;"
                        "</photo-url></post></posts></tumblr>");
    GenerationResult entity =
        GeneratePost(Request(kDirectLinksPlain, path, "", SettingsFor(post_format::BBCode)));
    EXPECT_TRUE(!entity.Ok() && !entity.Cancelled());
    EXPECT_EQ(MessageTexts(entity).find("SECRET"), std::string::npos);
    EXPECT_NE(MessageTexts(entity).find("DTD entities are not supported: &leak;"), std::string::npos)
        << MessageTexts(entity);
}

} // namespace
} // namespace ql
