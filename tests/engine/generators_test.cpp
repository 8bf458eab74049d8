// Tests of the five picture generators: wallpapers list, single line gallery, debug pictures
// list, hentai gallery and Ruby hash, and of every method in batch mode.

#include "tests/support/test_support.h"

#include "engine/generate_post.h"
#include "engine/generation_request.h"
#include "engine/generation_settings.h"
#include "engine/generators.h"
#include "engine/method_catalogue.h"
#include "engine/photo_post_walk.h"
#include "services/app_info.h"
#include "services/messages/message.h"
#include "services/support/text_ops.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ql {
namespace {

using test::Pic;
using test::ReadResponseXml;
using test::TempDir;
using test::TestPost;

constexpr int32_t kBB = post_format::BBCode;
constexpr int32_t kHtml = post_format::HtmlMarkup;
constexpr int32_t kXhtml = post_format::XhtmlMarkup;
constexpr int32_t kLJ = post_format::LiveJournal;

// One generator with its variant arguments bound, as the catalogue would call it.
using Generator = std::function<void(PhotoPostWalk& walk)>;

// The size code picks the width of the shown picture: 0 is 1280 pixels, 1 is 500, 2 is 250 and 3
// is 75.
Generator Wallpapers(int32_t sizeCode) {
    return [=](PhotoPostWalk& walk) { GenerateWallpapersList(walk, sizeCode); };
}
// Without ads a picture links to its 1280-pixel address; with ads it links to the post it came
// from.
Generator SingleLine(int32_t sizeCode, bool ads = false) {
    return [=](PhotoPostWalk& walk) { GenerateSingleLineGallery(walk, sizeCode, ads); };
}
Generator Debug(int32_t sizeCode) {
    return [=](PhotoPostWalk& walk) { GenerateDebugPicturesList(walk, sizeCode); };
}
Generator Hentai(int32_t sizeCode, bool ads = false) {
    return [=](PhotoPostWalk& walk) { GenerateHentaiGallery(walk, sizeCode, ads); };
}
Generator Ruby(int32_t sizeCode, bool ads = false) {
    return [=](PhotoPostWalk& walk) { GenerateRubyHash(walk, sizeCode, ads); };
}

// Runs a generator over the given XML with the given settings and gives its outcome.
GenerationResult Generate(const Generator& generator, const GenerationSettings& settings,
                          const std::string& xml, const std::string& search = {},
                          const GenerationWatch& watch = {}) {
    // The directory is a local, so it lasts until the generator has finished reading the file from
    // it. The method number 0 in the request does not choose what runs: the generator is passed in
    // directly.
    TempDir dir;
    std::string file = dir.File("posts.xml");
    test::WriteFile(file, xml);
    return RunGenerator(test::Request(0, file, search, settings), watch, generator);
}

// Takes the posts as structs, turns them into response XML and hands over to the overload above.
// It has no watch parameter, so a test that needs progress or cancelling must build the XML
// itself.
GenerationResult Generate(const Generator& generator, const GenerationSettings& settings,
                          const std::vector<TestPost>& posts, const std::string& search = {}) {
    return Generate(generator, settings, ReadResponseXml(posts), search);
}

// Lines joined by CR LF, with none after the last.
std::string Lines(std::initializer_list<std::string_view> lines) {
    // A flag marks the first line, rather than a test for an empty result, so that a leading empty
    // line still gets its break: {"", "a"} gives CR LF and then a.
    std::string joined;
    bool first = true;
    for (std::string_view line : lines) {
        if (!first)
            joined += "\r\n";
        joined += line;
        first = false;
    }
    return joined;
}

// Works on one character at a time, so the ampersands it adds are not escaped again: a<b becomes
// a&lt;b. Bytes of UTF-8 sequences fall into the default case and pass through unchanged.
std::string XmlEscape(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string CurrentLocalYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_year + 1900);
}

const std::string kAlign(19, ' '); // puts the later keys under the first one of $document_info

// The Ruby document around the given entry lines (already joined by CR LF).
std::string RubyDocument(const std::string& entries) {
    // The entries are a single element here, however many lines they hold. With an empty string
    // the document therefore still has one empty line between the opening and the closing bracket
    // of $pictures.
    return Lines({"#!/usr/bin/ruby", "# encoding: utf-8", "",
                  "$document_info = { \"copyright-year\" => \"" + CurrentLocalYear() + "\",",
                  kAlign + "\"generator-name\" => \"Ombrelle - Quiverleaf " +
                      FormatVersion(kVersionMajor, kVersionMinor, kVersionRevision) + "\",",
                  kAlign + "\"title\" => \"\" }", "", "$pictures = [", entries, "]"});
}

// A file with posts but none of them a photo post.
const std::vector<TestPost> kNoPhotoPosts = {
    {.type = "regular", .urlWithSlug = "http://b.example/post/1/text", .caption = "words"},
    {.type = "link", .urlWithSlug = "http://b.example/post/2/link"},
};

// A plain photo post whose addresses carry its name: "A1280", "A500", "A250", "A75", and so on.
TestPost PostWith(const std::string& name) {
    // The name and the width together make each address unique, so a plain text search in the
    // output shows which post and which size was written. The post address comes with and without
    // a slug, which lets a test see which of the two was linked.
    test::Picture picture;
    for (const char* width : {"1280", "500", "250", "75"})
        picture.urls.emplace_back(width, name + std::string(width));
    return {.url = "http://b.example/post/" + name,
            .urlWithSlug = "http://b.example/post/" + name + "/slug",
            .caption = "Caption " + name,
            .tags = {"tag" + name},
            .pictures = {picture}};
}

// ---------------------------------------------------------------------------------------------
// Behaviour shared by the five generators

struct NamedGenerator {
    // The name serves as the trace text of a failing check and as the key by which the empty-walk
    // test finds its generator.
    const char* name;
    Generator generator;
};

// The table is built on first use and then shared. None of the entries uses ads or size code 0, so
// each output shows a smaller picture and carries the 1280-pixel address as its link. The search
// test depends on that when it looks for B1280 in the output of all five.
const std::vector<NamedGenerator>& AllFive() {
    static const std::vector<NamedGenerator> all = {
        {"wallpapers", Wallpapers(2)},
        {"single line", SingleLine(3)},
        {"debug", Debug(2)},
        {"hentai", Hentai(1)},
        {"ruby", Ruby(2)},
    };
    return all;
}

// The wrapping depends on format and label alone. BB code and Live Journal keep their cut around
// nothing, HTML and XHTML give an empty text, and the Ruby frame stays complete. An empty label
// drops the whole label part of the cut, including its equals sign.
TEST(GeneratorCommonTest, EmptyWalkGivesTheWrappingAroundNothing) {
    struct Case {
        const char* generator;
        int32_t format;
        const char* label;
        std::string expected;
    };
    const std::string rubyFrame = RubyDocument("");
    // The single line gallery is the one that puts an aligned div outside the cut, and it does so
    // in BB code and Live Journal but not in HTML or XHTML.
    const std::vector<Case> cases = {
        {"wallpapers", kBB, "L", "[MORE=L][/MORE]"},
        {"wallpapers", kBB, "", "[MORE][/MORE]"},
        {"wallpapers", kHtml, "L", ""},
        {"wallpapers", kXhtml, "L", ""},
        {"wallpapers", kLJ, "L", "<lj-cut text=\"L\"></lj-cut>"},
        {"wallpapers", kLJ, "", "<lj-cut></lj-cut>"},
        {"single line", kBB, "L", "<div align=\"left\">[MORE=L][/MORE]</div>"},
        {"single line", kHtml, "L", ""},
        {"single line", kXhtml, "L", ""},
        {"single line", kLJ, "L", "<div align=\"left\"><lj-cut text=\"L\"></lj-cut></div>"},
        {"debug", kBB, "L", "[MORE=L][/MORE]"},
        {"debug", kHtml, "L", ""},
        {"debug", kLJ, "", "<lj-cut></lj-cut>"},
        {"hentai", kBB, "", "[MORE][/MORE]"},
        {"hentai", kXhtml, "L", ""},
        {"hentai", kLJ, "L", "<lj-cut text=\"L\"></lj-cut>"},
        {"ruby", kBB, "L", rubyFrame},
        {"ruby", kHtml, "L", rubyFrame},
    };
    const std::vector<TestPost> twoPhotoPosts = {PostWith("A"), PostWith("B")};
    for (const Case& c : cases) {
        // The case refers to its generator by name. The assertion after the search stops the test
        // if a name in the table matches none of the five, before the pointer is used.
        const NamedGenerator* named = nullptr;
        for (const NamedGenerator& g : AllFive())
            if (std::string_view(g.name) == c.generator)
                named = &g;
        ASSERT_NE(named, nullptr);
        const GenerationSettings settings = test::SettingsFor(c.format, line_breaks::BR, c.label);
        SCOPED_TRACE(std::string(c.generator) + ", format " + std::to_string(c.format) + ", label '" +
                     c.label + "'");

        // An empty walk can come about in two ways, and both must give the same text: here the
        // file holds no photo post at all, and below there are two photo posts but the search
        // matches neither. Zero items is a success without messages, not a failure.
        GenerationResult noPhotos = Generate(named->generator, settings, kNoPhotoPosts);
        EXPECT_TRUE(noPhotos.Ok());
        EXPECT_EQ(noPhotos.Value().text, c.expected);
        EXPECT_EQ(noPhotos.Value().itemCount, 0);
        EXPECT_EQ(test::MessageTexts(noPhotos), "");

        GenerationResult noMatch = Generate(named->generator, settings, twoPhotoPosts, "nowhere to be found");
        EXPECT_TRUE(noMatch.Ok());
        EXPECT_EQ(noMatch.Value().text, c.expected);
        EXPECT_EQ(noMatch.Value().itemCount, 0);
    }
}

// The XML breaks off with its elements still open, so the parser rejects it. Each generator has to
// report that with exactly one message.
TEST(GeneratorCommonTest, UnparsableFileFailsWithAMessageAndNoText) {
    const GenerationSettings settings = test::SettingsFor(kBB, line_breaks::BR, "L");
    for (const NamedGenerator& g : AllFive()) {
        SCOPED_TRACE(g.name);
        GenerationResult outcome =
            Generate(g.generator, settings, std::string("<tumblr><posts><post type=\"photo\">"));
        // An outcome has three states: success, cancelled and failed. Ruling out the first two
        // leaves failure, which is what a parse error must give.
        EXPECT_TRUE(!outcome.Ok() && !outcome.Cancelled());
        ASSERT_EQ(MessagesToShow(outcome).size(), 1u) << test::MessageTexts(outcome);
        const Message message = MessagesToShow(outcome)[0];
        // The fixed opening is compared and the rest of the message is left open, so the wording
        // that follows it may vary.
        EXPECT_EQ(message.text.rfind("Can't parse XML.\r\n\r\n", 0), 0u) << message.text;
        EXPECT_EQ(message.style, MessageStyle::CriticalOk);
        EXPECT_EQ(message.title, "");
    }
}

// Cancels when the second progress text is shown, as a click on Cancel during the walk would.
class CancellingSink : public StatusSink {
  public:
    void SetIsOnline(bool) override {}
    // Every text is kept, so the test can look at the last one after the run. The comparison is
    // with exactly 2, so later texts are recorded without touching the flag again.
    void ShowStatus(bool, const std::string& text) override {
        texts.push_back(text);
        if (texts.size() == 2)
            cancel = true;
    }
    // The watch receives a pointer to this flag, so setting it inside ShowStatus is seen by the
    // walk that is calling ShowStatus.
    std::atomic<bool> cancel = false;
    std::vector<std::string> texts;
};

// The sink, the clock and the counter are all reached through the watch by pointer or reference,
// so they are declared here and outlive the run. A cancelled outcome has no result to read, which
// is why the number of counted posts is taken from the separate counter.
TEST(GeneratorCommonTest, CancelStopsWithNoTextAndNoMessage) {
    const GenerationSettings settings = test::SettingsFor(kBB, line_breaks::BR, "L");
    for (const NamedGenerator& g : AllFive()) {
        SCOPED_TRACE(g.name);
        CancellingSink sink;
        uint32_t now = 0;
        GenerationWatch watch{.sink = &sink, .cancel = &sink.cancel};
        // The clock is a counter that moves on by 300 at each reading, so the test depends on no
        // real waiting: the readings are 300, 600, 900 and so on.
        watch.tick = [&now] { return now += 300; }; // every post is due a progress text
        int32_t counted = 0;
        watch.itemCount = &counted;
        GenerationResult outcome = Generate(
            g.generator, settings, ReadResponseXml({PostWith("A"), PostWith("B"), PostWith("C")}), "", watch);
        EXPECT_TRUE(outcome.Cancelled());
        EXPECT_EQ(counted, 1); // the post before the cancel was counted
        EXPECT_EQ(sink.texts.back(), "Cancelling...");
        EXPECT_EQ(test::MessageTexts(outcome), "");
    }
}

// The search text TAGB has to find the tag tagB, so letter case does not matter. Of three posts
// one matches, which gives an item count of 1, and the addresses of the other two must be absent
// from the text.
TEST(GeneratorCommonTest, SearchCountsMatchingPostsAndKeepsOnlyTheirPictures) {
    GenerationSettings settings = test::SettingsFor(kBB, line_breaks::BR, "");
    settings.SearchWhere = search_where::Tags;
    for (const NamedGenerator& g : AllFive()) {
        SCOPED_TRACE(g.name);
        GenerationResult outcome =
            Generate(g.generator, settings, {PostWith("A"), PostWith("B"), PostWith("C")}, "TAGB");
        EXPECT_TRUE(outcome.Ok());
        EXPECT_EQ(outcome.Value().itemCount, 1);
        EXPECT_NE(outcome.Value().text.find("B1280"), std::string::npos) << outcome.Value().text;
        EXPECT_EQ(outcome.Value().text.find("A1280"), std::string::npos) << outcome.Value().text;
        EXPECT_EQ(outcome.Value().text.find("C1280"), std::string::npos) << outcome.Value().text;
    }
}

// Addresses cannot break out of their markup; captions and everything else are left alone.
TEST(GeneratorCommonTest, AddressesAreEscapedForTheFormatAndCaptionsAreNot) {
    // The same address in the three forms the test needs. BB code changes just the square
    // brackets, to %5B and %5D, since those would end a tag. The markup formats turn quotes and
    // angle brackets into entities and leave square brackets as they are.
    struct Address {
        std::string raw;
        std::string bb;   // BB code
        std::string html; // HTML, XHTML and Live Journal
    };
    const Address thumb = {"http://m.example/t\"1<2>[3].jpg", "http://m.example/t\"1<2>%5B3%5D.jpg",
                           "http://m.example/t&quot;1&lt;2&gt;[3].jpg"};
    const Address full = {"http://m.example/f\"1<2>[3].jpg", "http://m.example/f\"1<2>%5B3%5D.jpg",
                          "http://m.example/f&quot;1&lt;2&gt;[3].jpg"};
    const Address post = {"http://b.example/post/9/\"q\"<x>[y]", "http://b.example/post/9/\"q\"<x>%5By%5D",
                          "http://b.example/post/9/&quot;q&quot;&lt;x&gt;[y]"};
    const std::string caption = "Cap <b>\"bold\"</b> [i]";
    // The values are escaped once for the XML file, and the parser undoes that. The generators
    // therefore see the raw strings, and any escaping found in the output is their own. Pic takes
    // the 1280-pixel address first, then a smaller width and its address.
    const std::vector<TestPost> posts = {
        {.urlWithSlug = XmlEscape(post.raw),
         .caption = XmlEscape(caption),
         .pictures = {Pic(XmlEscape(full.raw), "250", XmlEscape(thumb.raw))}}};
    // The two flags say which link targets a generator writes. The thumbnail has no flag because
    // all the cases show it.
    struct Case {
        const char* name;
        Generator generator;
        bool showsPost;
        bool showsFull;
    };
    // Ads swaps the link target, so those rows show the post and not the full picture. The
    // wallpapers list shows both, as its caption line links to the post. The Ruby hash is absent
    // because it escapes by the rules of Ruby strings, which have tests of their own.
    const Case cases[] = {
        {"wallpapers", Wallpapers(2), true, true},
        {"single line", SingleLine(2), false, true},
        {"single line ADS", SingleLine(2, true), true, false},
        {"debug", Debug(2), false, true},
        {"hentai", Hentai(2), false, true},
        {"hentai ADS", Hentai(2, true), true, false},
    };
    for (int32_t format : {kBB, kHtml, kXhtml, kLJ}) {
        const GenerationSettings settings = test::SettingsFor(format, line_breaks::BR, "say \"more\"");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", format " + std::to_string(format));
            GenerationResult outcome = Generate(c.generator, settings, posts);
            ASSERT_TRUE(outcome.Ok());
            const std::string& text = outcome.Value().text;
            // Does two things: it checks that the raw form appears nowhere in the text, and it
            // returns whether the escaped form for the current format does. The raw check thus
            // also runs for addresses that are expected to be missing.
            auto shows = [&](const Address& address) {
                EXPECT_EQ(text.find(address.raw), std::string::npos) << text;
                return text.find(format == kBB ? address.bb : address.html) != std::string::npos;
            };
            EXPECT_TRUE(shows(thumb)) << text;
            // Comparing with the flag tests both directions: a link that should be there must be
            // found, and one that should not must be absent.
            EXPECT_EQ(shows(full), c.showsFull) << text;
            EXPECT_EQ(shows(post), c.showsPost) << text;
            // Only the wallpapers list shows captions, and it shows them as they are.
            bool captionShown = std::string_view(c.name) == "wallpapers";
            EXPECT_EQ(text.find(caption) != std::string::npos, captionShown) << text;
            // The label stands inside a quoted attribute in Live Journal, so its own quotes must
            // become entities or they would end the attribute early.
            if (format == kLJ) {
                EXPECT_NE(text.find("<lj-cut text=\"say &quot;more&quot;\">"), std::string::npos) << text;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Wallpapers list (methods 0 and 1)

TEST(WallpapersListTest, WorkedExample) {
    // The caption has two lines and only X is shown, linked to the address with the slug. A blank
    // line separates the caption from the picture, and no line break is left between the last
    // picture and the end of the cut.
    const GenerationSettings settings = test::SettingsFor(kBB, line_breaks::BR, "L");
    GenerationResult outcome = Generate(Wallpapers(1), settings,
                                        {{.url = "http://b.example/post/1",
                                          .urlWithSlug = "U",
                                          .caption = "X\nsecond line of the caption",
                                          .pictures = {Pic("P1280", "500", "P500")}}});
    EXPECT_TRUE(outcome.Ok());
    EXPECT_EQ(outcome.Value().itemCount, 1);
    EXPECT_EQ(outcome.Value().text,
              Lines({"[MORE=L][URL=U]X[/URL]", "", "[URL=P1280][IMG]P500[/IMG][/URL][/MORE]"}));
}

// One expected text for a pair of settings. In HTML and XHTML the line break value 0 ends lines
// with BR, 1 wraps them in P and 2 wraps them in DIV.
struct FormatCase {
    int32_t format;
    int32_t lineBreaks;
    std::string expected;
};

// The label is fixed to L, so the expected BB code and Live Journal texts have to contain it. The
// checks do not stop at the first mismatch, and the trace tells which pair of settings a failure
// belongs to.
void ExpectPerFormat(const Generator& generator, const std::vector<TestPost>& posts,
                     const std::vector<FormatCase>& cases) {
    for (const FormatCase& c : cases) {
        const GenerationSettings settings = test::SettingsFor(c.format, c.lineBreaks, "L");
        SCOPED_TRACE("format " + std::to_string(c.format) + ", line breaks " + std::to_string(c.lineBreaks));
        GenerationResult outcome = Generate(generator, settings, posts);
        EXPECT_TRUE(outcome.Ok());
        EXPECT_EQ(outcome.Value().text, c.expected);
    }
}

// BB code and Live Journal separate lines by CR LF whatever the line break setting, hence one
// expected text for all three values. HTML differs from XHTML in its upper-case tags and its
// unclosed image tag. With P no empty paragraph is written between lines, while BR writes an empty
// line and DIV a block holding a non-breaking space.
TEST(WallpapersListTest, EveryFormatAndLineBreakSetting) {
    const std::vector<TestPost> posts = {
        {.urlWithSlug = "U", .caption = "Cap", .pictures = {Pic("P1280", "250", "P250")}}};
    const std::string bb = "[MORE=L][URL=U]Cap[/URL]\r\n\r\n[URL=P1280][IMG]P250[/IMG][/URL][/MORE]";
    const std::string lj = "<lj-cut text=\"L\"><a href=\"U\">Cap</a>\r\n\r\n<a href=\"P1280\"><img "
                           "src=\"P250\" border=\"0\"></a></lj-cut>";
    ExpectPerFormat(
        Wallpapers(2), posts,
        {
            {kBB, 0, bb},
            {kBB, 1, bb},
            {kBB, 2, bb},
            {kLJ, 0, lj},
            {kLJ, 1, lj},
            {kLJ, 2, lj},
            // The last "<BR>" stays: only CR and LF are trimmed, and HTML has no cut around the list.
            {kHtml, 0,
             Lines({"<A HREF=\"U\">Cap</A><BR>", "<BR>", "<A HREF=\"P1280\"><IMG SRC=\"P250\"></A><BR>",
                    "<BR>"})},
            {kHtml, 1,
             Lines({"<P><A HREF=\"U\">Cap</A></P>", "<P><A HREF=\"P1280\"><IMG SRC=\"P250\"></A></P>"})},
            {kHtml, 2,
             Lines({"<DIV><A HREF=\"U\">Cap</A></DIV>", "<DIV>&nbsp;</DIV>",
                    "<DIV><A HREF=\"P1280\"><IMG SRC=\"P250\"></A></DIV>", "<DIV>&nbsp;</DIV>"})},
            {kXhtml, 0,
             Lines({"<a href=\"U\">Cap</a><br />", "<br />",
                    "<a href=\"P1280\"><img src=\"P250\" /></a><br />", "<br />"})},
            {kXhtml, 1,
             Lines({"<p><a href=\"U\">Cap</a></p>", "<p><a href=\"P1280\"><img src=\"P250\" /></a></p>"})},
            {kXhtml, 2,
             Lines({"<div><a href=\"U\">Cap</a></div>", "<div>&nbsp;</div>",
                    "<div><a href=\"P1280\"><img src=\"P250\" /></a></div>", "<div>&nbsp;</div>"})},
        });
}

// Shows two orders at once: posts come out last first, so the set precedes the post named Alone,
// while the pictures within the set keep their file order. The item count is 2 because posts are
// counted, although four pictures are listed.
TEST(WallpapersListTest, PhotosetRepeatsTheFirstCaptionLineBeforeEveryPicture) {
    const GenerationSettings settings = test::SettingsFor(kBB, line_breaks::BR, "");
    GenerationResult outcome =
        Generate(Wallpapers(2), settings,
                 {{.urlWithSlug = "U1", .caption = "Alone", .pictures = {Pic("A1280", "250", "A250")}},
                  {.urlWithSlug = "U2",
                   .caption = "Set line\nmore text",
                   .pictures = {Pic("S1-1280", "250", "S1-250"), Pic("S2-1280", "250", "S2-250"),
                                Pic("S3-1280", "250", "S3-250")}}});
    EXPECT_TRUE(outcome.Ok());
    EXPECT_EQ(outcome.Value().itemCount, 2);
    EXPECT_EQ(outcome.Value().text, "[MORE]" +
                                        Lines({
                                            "[URL=U2]Set line[/URL]",
                                            "",
                                            "[URL=S1-1280][IMG]S1-250[/IMG][/URL]",
                                            "",
                                            "[URL=U2]Set line[/URL]",
                                            "",
                                            "[URL=S2-1280][IMG]S2-250[/IMG][/URL]",
                                            "",
                                            "[URL=U2]Set line[/URL]",
                                            "",
                                            "[URL=S3-1280][IMG]S3-250[/IMG][/URL]",
                                            "",
                                            "[URL=U1]Alone[/URL]",
                                            "",
                                            "[URL=A1280][IMG]A250[/IMG][/URL]",
                                        }) +
                                        "[/MORE]");
}

// Read the expected text from the last post up. Four has the same address twice, so its image is
// not linked. The third post has no caption, so its caption line is left out. Two lacks the
// 500-pixel address and gets a linked image with an empty source. One has no address at all; both
// are empty and therefore equal, so the image is not linked.
TEST(WallpapersListTest, MissingCaptionMissingWidthsAndLinkWithoutSlug) {
    GenerationSettings settings = test::SettingsFor(kHtml, line_breaks::P, "");
    // With NoSlug the caption links must use the N addresses. The S addresses are set as well, so
    // a wrong choice would show up in the text.
    settings.LinkToPostFormat = link_to_post_format::NoSlug;
    GenerationResult outcome = Generate(
        Wallpapers(1), settings,
        {{.url = "N1",
          .urlWithSlug = "S1",
          .caption = "One",
          .pictures = {Pic("", "", "")}}, // no address at all
         {.url = "N2",
          .urlWithSlug = "S2",
          .caption = "Two",
          .pictures = {Pic("F2", "", "")}},                                        // no 500px address
         {.url = "N3", .urlWithSlug = "S3", .pictures = {Pic("F3", "500", "T3")}}, // no caption
         {.url = "N4", .urlWithSlug = "S4", .caption = "Four", .pictures = {Pic("Same", "500", "Same")}}});
    EXPECT_TRUE(outcome.Ok());
    EXPECT_EQ(outcome.Value().text, Lines({
                                        "<P><A HREF=\"N4\">Four</A></P>",
                                        "<P><IMG SRC=\"Same\"></P>",
                                        "<P><A HREF=\"F3\"><IMG SRC=\"T3\"></A></P>",
                                        "<P><A HREF=\"N2\">Two</A></P>",
                                        "<P><A HREF=\"F2\"><IMG SRC=\"\"></A></P>",
                                        "<P><A HREF=\"N1\">One</A></P>",
                                        "<P><IMG SRC=\"\"></P>",
                                    }));
}

// ---------------------------------------------------------------------------------------------
// Single line gallery (methods 2 to 7)

TEST(SingleLineGalleryTest, WorkedExample) {
    // Each picture is followed by one space, the last one included, so a space stands before the
    // end of the cut. Unlike the line breaks of the wallpapers list, it is not trimmed.
    const GenerationSettings settings = test::SettingsFor(kBB, line_breaks::BR, "L");
    GenerationResult outcome = Generate(SingleLine(3), settings,
                                        {{.urlWithSlug = "UA", .pictures = {Pic("A1280", "75", "A75")}},
                                         {.urlWithSlug = "UB", .pictures = {Pic("B1280", "75", "B75")}}});
    EXPECT_TRUE(outcome.Ok());
    EXPECT_EQ(outcome.Value().itemCount, 2);
    EXPECT_EQ(outcome.Value().text, "<div align=\"left\">[MORE=L][URL=B1280][IMG]B75[/IMG][/URL] "
                                    "[URL=A1280][IMG]A75[/IMG][/URL] [/MORE]</div>");
}

// The gallery never breaks a line, so the line break setting must have no effect. The caption is
// filled in to show that this generator leaves it out.
TEST(SingleLineGalleryTest, EveryFormatWritesOneLineWhateverTheLineBreakSetting) {
    const std::vector<TestPost> posts = {
        {.urlWithSlug = "U",
         .caption = "never shown",
         .pictures = {Pic("P1280", "75", "P75"), Pic("Q1280", "75", "Q75")}}};
    const std::string bb =
        "<div align=\"left\">[MORE=L][URL=P1280][IMG]P75[/IMG][/URL] [URL=Q1280][IMG]Q75[/IMG][/URL] "
        "[/MORE]</div>";
    const std::string html =
        "<A HREF=\"P1280\"><IMG SRC=\"P75\"></A> <A HREF=\"Q1280\"><IMG SRC=\"Q75\"></A> ";
    const std::string xhtml =
        "<a href=\"P1280\"><img src=\"P75\" /></a> <a href=\"Q1280\"><img src=\"Q75\" /></a> ";
    const std::string lj =
        "<div align=\"left\"><lj-cut text=\"L\"><a href=\"P1280\"><img src=\"P75\" border=\"0\"></a> "
        "<a href=\"Q1280\"><img src=\"Q75\" border=\"0\"></a> </lj-cut></div>";
    // Pairs each of the four texts with the three line break values, which makes twelve cases from
    // four expectations.
    std::vector<FormatCase> cases;
    for (int32_t lineBreaks : {0, 1, 2}) {
        cases.push_back({kBB, lineBreaks, bb});
        cases.push_back({kHtml, lineBreaks, html});
        cases.push_back({kXhtml, lineBreaks, xhtml});
        cases.push_back({kLJ, lineBreaks, lj});
    }
    ExpectPerFormat(SingleLine(3), posts, cases);
}

// Both pictures of the first post link to the same post address. The second post has no 250-pixel
// picture, yet it keeps its place in the line with an empty source, because its link is not empty
// and so differs from the source.
TEST(SingleLineGalleryTest, AdsLinksEveryPictureToItsPostBySetting) {
    const std::vector<TestPost> posts = {
        {.url = "N1",
         .urlWithSlug = "S1",
         .pictures = {Pic("A1280", "250", "A250"), Pic("B1280", "250", "B250")}},
        {.url = "N2",
         .urlWithSlug = "S2",
         .pictures = {Pic("C1280", "", "")}}, // no 250px picture: empty source
    };
    GenerationSettings settings = test::SettingsFor(kXhtml, line_breaks::BR, "");
    EXPECT_EQ(Generate(SingleLine(2, true), settings, posts).Value().text,
              "<a href=\"S2\"><img src=\"\" /></a> <a href=\"S1\"><img src=\"A250\" /></a> "
              "<a href=\"S1\"><img src=\"B250\" /></a> ");
    // The same posts run again with the other link setting, so the S addresses must turn into N
    // addresses and nothing else may change.
    settings.LinkToPostFormat = link_to_post_format::NoSlug;
    EXPECT_EQ(Generate(SingleLine(2, true), settings, posts).Value().text,
              "<a href=\"N2\"><img src=\"\" /></a> <a href=\"N1\"><img src=\"A250\" /></a> "
              "<a href=\"N1\"><img src=\"B250\" /></a> ");
}

TEST(SingleLineGalleryTest, EqualOrEmptyAddressesGiveUnlinkedImages) {
    // An image gets a link only when the link target differs from the shown address. In the first
    // case both are A1280. In the second the post address and the 250-pixel address are both
    // empty, and the 1280-pixel address F plays no part because ads is on.
    const GenerationSettings settings = test::SettingsFor(kHtml, line_breaks::BR, "");
    // Size code 0 shows the 1280-pixel picture itself; a post without an address links nowhere.
    EXPECT_EQ(Generate(SingleLine(0), settings, {PostWith("A")}).Value().text, "<IMG SRC=\"A1280\"> ");
    EXPECT_EQ(Generate(SingleLine(2, true), settings, {{.pictures = {Pic("F", "", "")}}}).Value().text,
              "<IMG SRC=\"\"> ");
}

// ---------------------------------------------------------------------------------------------
// Debug pictures list (methods 8 to 10)

TEST(DebugPicturesListTest, WorkedExample) {
    // The numbers count pictures, not posts: the last post supplies 1 and 2, the first post 3, and
    // the item count is still 2. A number stands on its own line, with a blank line on either side
    // of the picture.
    const GenerationSettings settings = test::SettingsFor(kBB, line_breaks::BR, "L");
    GenerationResult outcome = Generate(
        Debug(2), settings,
        {{.urlWithSlug = "UA", .pictures = {Pic("A1280", "250", "A250")}},
         {.urlWithSlug = "UB", .pictures = {Pic("B1280", "250", "B250"), Pic("D1280", "250", "D250")}}});
    EXPECT_TRUE(outcome.Ok());
    EXPECT_EQ(outcome.Value().itemCount, 2);
    EXPECT_EQ(outcome.Value().text, Lines({"[MORE=L]1.", "", "[URL=B1280][IMG]B250[/IMG][/URL]", "", "2.", "",
                                           "[URL=D1280][IMG]D250[/IMG][/URL]", "", "3.", "",
                                           "[URL=A1280][IMG]A250[/IMG][/URL][/MORE]"}));
}

// The number line follows the same line break rules as a picture line: with BR both are followed
// by an empty line, with P by nothing and with DIV by a spacer block.
TEST(DebugPicturesListTest, EveryFormatAndLineBreakSetting) {
    const std::vector<TestPost> posts = {
        {.urlWithSlug = "U", .caption = "never shown", .pictures = {Pic("P1280", "250", "P250")}}};
    const std::string bb = "[MORE=L]1.\r\n\r\n[URL=P1280][IMG]P250[/IMG][/URL][/MORE]";
    const std::string lj =
        "<lj-cut text=\"L\">1.\r\n\r\n<a href=\"P1280\"><img src=\"P250\" border=\"0\"></a></lj-cut>";
    ExpectPerFormat(
        Debug(2), posts,
        {
            {kBB, 0, bb},
            {kBB, 2, bb},
            {kLJ, 1, lj},
            {kLJ, 2, lj},
            {kHtml, 0, Lines({"1.<BR>", "<BR>", "<A HREF=\"P1280\"><IMG SRC=\"P250\"></A><BR>", "<BR>"})},
            {kHtml, 1, Lines({"<P>1.</P>", "<P><A HREF=\"P1280\"><IMG SRC=\"P250\"></A></P>"})},
            {kHtml, 2,
             Lines({"<DIV>1.</DIV>", "<DIV>&nbsp;</DIV>",
                    "<DIV><A HREF=\"P1280\"><IMG SRC=\"P250\"></A></DIV>", "<DIV>&nbsp;</DIV>"})},
            {kXhtml, 0,
             Lines({"1.<br />", "<br />", "<a href=\"P1280\"><img src=\"P250\" /></a><br />", "<br />"})},
            {kXhtml, 1, Lines({"<p>1.</p>", "<p><a href=\"P1280\"><img src=\"P250\" /></a></p>"})},
            {kXhtml, 2,
             Lines({"<div>1.</div>", "<div>&nbsp;</div>",
                    "<div><a href=\"P1280\"><img src=\"P250\" /></a></div>", "<div>&nbsp;</div>"})},
        });
}

// The two skipped posts hold three pictures between them, and none of these may use up a number.
// The search word keep also finds KEEP, so the third post supplies 1 to 3 and the first post 4.
// The picture without a 1280-pixel address still gets a link, an empty one, because empty differs
// from D75.
TEST(DebugPicturesListTest, NumbersPicturesWithoutGapsAcrossFilteredPosts) {
    GenerationSettings settings = test::SettingsFor(kXhtml, line_breaks::P, "");
    settings.SearchWhere = search_where::Caption;
    GenerationResult outcome =
        Generate(Debug(3), settings,
                 {{.caption = "keep first", .pictures = {Pic("A1280", "75", "A75")}},
                  {.caption = "skip me", .pictures = {Pic("X1280", "75", "X75"), Pic("Y1280", "75", "Y75")}},
                  {.caption = "KEEP set",
                   .pictures = {Pic("B1280", "75", "B75"), Pic("C1280", "", ""), Pic("", "75", "D75")}},
                  {.caption = "skip too", .pictures = {Pic("Z1280", "75", "Z75")}}},
                 "keep");
    EXPECT_TRUE(outcome.Ok());
    EXPECT_EQ(outcome.Value().itemCount, 2);
    EXPECT_EQ(outcome.Value().text, Lines({
                                        "<p>1.</p>",
                                        "<p><a href=\"B1280\"><img src=\"B75\" /></a></p>",
                                        "<p>2.</p>",
                                        "<p><a href=\"C1280\"><img src=\"\" /></a></p>",
                                        "<p>3.</p>",
                                        "<p><a href=\"\"><img src=\"D75\" /></a></p>",
                                        "<p>4.</p>",
                                        "<p><a href=\"A1280\"><img src=\"A75\" /></a></p>",
                                    }));
    // The numbering starts again with every generation.
    EXPECT_EQ(Generate(Debug(3), settings, {PostWith("A")}).Value().text.rfind("<p>1.</p>", 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Hentai gallery (methods 11 to 16)

TEST(HentaiGalleryTest, WorkedExample) {
    // The layout is that of the debug list without its numbers: a blank line between two pictures
    // and none after the last.
    const GenerationSettings settings = test::SettingsFor(kBB, line_breaks::BR, "L");
    GenerationResult outcome = Generate(Hentai(1), settings,
                                        {{.urlWithSlug = "UA", .pictures = {Pic("A1280", "500", "A500")}},
                                         {.urlWithSlug = "UB", .pictures = {Pic("B1280", "500", "B500")}}});
    EXPECT_TRUE(outcome.Ok());
    EXPECT_EQ(outcome.Value().itemCount, 2);
    EXPECT_EQ(outcome.Value().text, Lines({"[MORE=L][URL=B1280][IMG]B500[/IMG][/URL]", "",
                                           "[URL=A1280][IMG]A500[/IMG][/URL][/MORE]"}));
}

// Two pictures in one post are needed here, since the separator between pictures is what changes
// with the settings. BB code and Live Journal are sampled at two of the three line break values,
// as they take no notice of them.
TEST(HentaiGalleryTest, EveryFormatAndLineBreakSetting) {
    const std::vector<TestPost> posts = {
        {.urlWithSlug = "U",
         .caption = "never shown",
         .pictures = {Pic("P1280", "500", "P500"), Pic("Q1280", "500", "Q500")}}};
    const std::string bb =
        "[MORE=L][URL=P1280][IMG]P500[/IMG][/URL]\r\n\r\n[URL=Q1280][IMG]Q500[/IMG][/URL][/MORE]";
    const std::string lj = "<lj-cut text=\"L\"><a href=\"P1280\"><img src=\"P500\" border=\"0\"></a>\r\n\r\n"
                           "<a href=\"Q1280\"><img src=\"Q500\" border=\"0\"></a></lj-cut>";
    ExpectPerFormat(
        Hentai(1), posts,
        {
            {kBB, 0, bb},
            {kBB, 1, bb},
            {kLJ, 0, lj},
            {kLJ, 2, lj},
            {kHtml, 0,
             Lines({"<A HREF=\"P1280\"><IMG SRC=\"P500\"></A><BR>", "<BR>",
                    "<A HREF=\"Q1280\"><IMG SRC=\"Q500\"></A><BR>", "<BR>"})},
            // No empty paragraph between the pictures.
            {kHtml, 1,
             Lines({"<P><A HREF=\"P1280\"><IMG SRC=\"P500\"></A></P>",
                    "<P><A HREF=\"Q1280\"><IMG SRC=\"Q500\"></A></P>"})},
            {kHtml, 2,
             Lines({"<DIV><A HREF=\"P1280\"><IMG SRC=\"P500\"></A></DIV>", "<DIV>&nbsp;</DIV>",
                    "<DIV><A HREF=\"Q1280\"><IMG SRC=\"Q500\"></A></DIV>", "<DIV>&nbsp;</DIV>"})},
            {kXhtml, 0,
             Lines({"<a href=\"P1280\"><img src=\"P500\" /></a><br />", "<br />",
                    "<a href=\"Q1280\"><img src=\"Q500\" /></a><br />", "<br />"})},
            {kXhtml, 1,
             Lines({"<p><a href=\"P1280\"><img src=\"P500\" /></a></p>",
                    "<p><a href=\"Q1280\"><img src=\"Q500\" /></a></p>"})},
            {kXhtml, 2,
             Lines({"<div><a href=\"P1280\"><img src=\"P500\" /></a></div>", "<div>&nbsp;</div>",
                    "<div><a href=\"Q1280\"><img src=\"Q500\" /></a></div>", "<div>&nbsp;</div>"})},
        });
}

// Size code 3 asks for 75 pixels. The last post comes first and has neither a thumbnail nor a post
// address, so its image has no link. The middle post has an address but no thumbnail, so it gives
// a linked image with an empty source.
TEST(HentaiGalleryTest, AdsLinksToThePostAndMissingWidthsGiveEmptySources) {
    const std::vector<TestPost> posts = {
        {.url = "N1",
         .urlWithSlug = "S1",
         .pictures = {Pic("A1280", "75", "A75"), Pic("B1280", "75", "B75")}},
        {.url = "N2", .urlWithSlug = "S2", .pictures = {Pic("C1280", "", "")}},
        {.pictures = {Pic("", "", "")}}, // neither address nor post link: an unlinked empty image
    };
    // The label is empty, so the cut opens without a text attribute.
    GenerationSettings settings = test::SettingsFor(kLJ, line_breaks::BR, "");
    EXPECT_EQ(Generate(Hentai(3, true), settings, posts).Value().text,
              "<lj-cut>" +
                  Lines({"<img src=\"\" border=\"0\">", "", "<a href=\"S2\"><img src=\"\" border=\"0\"></a>",
                         "", "<a href=\"S1\"><img src=\"A75\" border=\"0\"></a>", "",
                         "<a href=\"S1\"><img src=\"B75\" border=\"0\"></a>"}) +
                  "</lj-cut>");
    // Changes just the post address that is linked. The empty post is not affected, as it has
    // neither form of the address.
    settings.LinkToPostFormat = link_to_post_format::NoSlug;
    EXPECT_EQ(Generate(Hentai(3, true), settings, posts).Value().text,
              "<lj-cut>" +
                  Lines({"<img src=\"\" border=\"0\">", "", "<a href=\"N2\"><img src=\"\" border=\"0\"></a>",
                         "", "<a href=\"N1\"><img src=\"A75\" border=\"0\"></a>", "",
                         "<a href=\"N1\"><img src=\"B75\" border=\"0\"></a>"}) +
                  "</lj-cut>");
    // Without ADS the same pictures link to their 1280-pixel versions.
    EXPECT_EQ(
        Generate(Hentai(3, false), settings, posts).Value().text,
        "<lj-cut>" +
            Lines({"<img src=\"\" border=\"0\">", "", "<a href=\"C1280\"><img src=\"\" border=\"0\"></a>", "",
                   "<a href=\"A1280\"><img src=\"A75\" border=\"0\"></a>", "",
                   "<a href=\"B1280\"><img src=\"B75\" border=\"0\"></a>"}) +
            "</lj-cut>");
}

// ---------------------------------------------------------------------------------------------
// Ruby hash (methods 21 to 26)

TEST(RubyHashTest, WorkedExample) {
    // An entry takes two lines, the link first and the thumb below it. The last entry also ends in
    // a comma, which Ruby accepts in an array. The BB code format and the label L set here leave
    // no trace in the output.
    const GenerationSettings settings = test::SettingsFor(kBB, line_breaks::BR, "L");
    GenerationResult outcome = Generate(Ruby(2), settings,
                                        {{.urlWithSlug = "UA", .pictures = {Pic("A1280", "250", "A250")}},
                                         {.urlWithSlug = "UB", .pictures = {Pic("B1280", "250", "B250")}}});
    EXPECT_TRUE(outcome.Ok());
    EXPECT_EQ(outcome.Value().itemCount, 2);
    EXPECT_EQ(outcome.Value().text,
              RubyDocument(Lines({"  { \"link\" => \"B1280\",", "    \"thumb\" => \"B250\" },",
                                  "  { \"link\" => \"A1280\",", "    \"thumb\" => \"A250\" },"})));
    // The frame, spelled out once: the keys line up under the first one.
    EXPECT_EQ(std::string_view("$document_info = { ").size(), kAlign.size());
    // The version is put together from its three numbers here, whereas RubyDocument goes through
    // FormatVersion. The two ways have to agree.
    EXPECT_NE(
        outcome.Value().text.find("\r\n                   \"generator-name\" => \"Ombrelle - Quiverleaf " +
                                  std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                                  std::to_string(kVersionRevision) + "\",\r\n"),
        std::string::npos);
}

// Uses the same rule as the galleries: when link and thumbnail are equal, the link key is left out
// and the entry shrinks to one line. The empty post falls under it because both of its addresses
// are empty, while the post without a 75-pixel picture keeps its link beside an empty thumb.
TEST(RubyHashTest, EntriesForAdsPhotosetsMissingAndEqualAddresses) {
    const std::vector<TestPost> posts = {
        {.url = "N1",
         .urlWithSlug = "S1",
         .pictures = {Pic("A1280", "75", "A75"), Pic("B1280", "75", "B75")}},
        {.url = "N2", .urlWithSlug = "S2", .pictures = {Pic("C1280", "", "")}}, // no 75px address
        {.pictures = {Pic("", "", "")}},                                        // nothing at all
    };
    GenerationSettings settings = test::SettingsFor(kBB, line_breaks::BR, "");
    EXPECT_EQ(
        Generate(Ruby(3, true), settings, posts).Value().text,
        RubyDocument(Lines({"  { \"thumb\" => \"\" },", "  { \"link\" => \"S2\",", "    \"thumb\" => \"\" },",
                            "  { \"link\" => \"S1\",", "    \"thumb\" => \"A75\" },",
                            "  { \"link\" => \"S1\",", "    \"thumb\" => \"B75\" },"})));
    // Just the link values change with this setting; the one-line entry of the empty post stays as
    // it is.
    settings.LinkToPostFormat = link_to_post_format::NoSlug;
    EXPECT_EQ(
        Generate(Ruby(3, true), settings, posts).Value().text,
        RubyDocument(Lines({"  { \"thumb\" => \"\" },", "  { \"link\" => \"N2\",", "    \"thumb\" => \"\" },",
                            "  { \"link\" => \"N1\",", "    \"thumb\" => \"A75\" },",
                            "  { \"link\" => \"N1\",", "    \"thumb\" => \"B75\" },"})));
    // Size code 0 without ADS: every picture is its own link, so only one-line entries.
    EXPECT_EQ(Generate(Ruby(0), settings, {PostWith("A"), PostWith("B")}).Value().text,
              RubyDocument(Lines({"  { \"thumb\" => \"B1280\" },", "  { \"thumb\" => \"A1280\" },"})));
}

// Ruby source is no markup: Markdown leaves it as every other format does.
TEST(RubyHashTest, OutputIsTheSameInEveryFormatAndLineBreakSetting) {
    // The output of the first pass becomes the reference for the other fourteen combinations.
    const std::vector<TestPost> posts = {PostWith("A"), PostWith("B")};
    std::string first;
    for (int32_t format : {kBB, kHtml, kXhtml, kLJ, post_format::Markdown}) {
        for (int32_t lineBreaks : {0, 1, 2}) {
            // BB code runs with an empty label and the other formats with a filled one, so the
            // comparison also shows that the label does not reach the output.
            const GenerationSettings settings =
                test::SettingsFor(format, lineBreaks, format == kBB ? "" : "Label");
            GenerationResult outcome = Generate(Ruby(1, true), settings, posts);
            ASSERT_TRUE(outcome.Ok());
            if (first.empty())
                first = outcome.Value().text;
            EXPECT_EQ(outcome.Value().text, first) << "format " << format << ", line breaks " << lineBreaks;
        }
    }
    // The loop proves no more than that all outputs are alike. This check pins down what they are,
    // with ads on, so the links are post addresses with their slugs.
    EXPECT_EQ(first,
              RubyDocument(Lines(
                  {"  { \"link\" => \"http://b.example/post/B/slug\",", "    \"thumb\" => \"B500\" },",
                   "  { \"link\" => \"http://b.example/post/A/slug\",", "    \"thumb\" => \"A500\" },"})));
}

// A backslash goes before each backslash, double quote and hash sign. The hash sign matters
// because in a double-quoted Ruby string it can start an interpolation, before a brace as well as
// before @ or $. It is also escaped when nothing follows it, as the case ending in a hash sign
// shows.
TEST(RubyHashTest, EscapeRubyString) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"http://m.example/a_250.jpg", "http://m.example/a_250.jpg"},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"\\\"", "\\\\\\\""}, // a backslash then a quote: two backslashes, a backslash and the quote
        {"\"\"", "\\\"\\\""},
        {"#{exit}", "\\#{exit}"},
        {"\\#", "\\\\\\#"},
        {"#@x #$y", "\\#@x \\#$y"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(EscapeRubyString(input), expected) << input;
}

// ---------------------------------------------------------------------------------------------
// Realistic output read back by real consumers: a Ruby interpreter and an XML parser.

// A backup as the API writes it, with addresses that try to break out of whatever holds them: a
// photoset with one picture lacking its 1280-pixel version, markup characters in addresses and in
// a slug, a picture that is its own link. forRuby adds addresses aimed at Ruby string literals.
std::string AdversarialBackupXml(bool forRuby) {
    // Holds the values as they should read after parsing. They are escaped for XML in one place
    // below, so the table can be written in plain characters.
    struct Post {
        std::string slug;
        std::string caption;
        std::vector<std::pair<std::string, std::string>> pictures; // 500, 1280 ("" for none)
    };
    // The caption literal is split before 1080 on purpose. A hexadecimal escape takes in all the
    // hex digits that follow it, so joined to the text it would swallow the number. The second
    // line of that caption must not reach the output.
    std::vector<Post> raw = {
        {"http://pics.example.tumblr.com/post/1001/autumn-wallpapers",
         "Autumn wallpapers \xE2\x80\x94 1920\xC3\x97"
         "1080\nSecond line with more words",
         {{"http://68.media.example.com/aa11/tumblr_o1_500.jpg",
           "http://68.media.example.com/aa11/tumblr_o1_1280.jpg"},
          {"http://68.media.example.com/bb22/tumblr_o2_500.jpg",
           "http://68.media.example.com/bb22/tumblr_o2_1280.jpg"},
          {"http://68.media.example.com/cc33/tumblr_o3_500.jpg", ""}}},
        {"http://pics.example.tumblr.com/post/1002/\"quoted\"-<b>slug</b>",
         "",
         {{"http://evil.example/x\"onerror=\"alert(1)\"<script>.jpg",
           "http://evil.example/x[/URL][URL=y].jpg"}}},
        {"http://pics.example.tumblr.com/post/1003",
         "Plain",
         {{"http://m.example/same.jpg", "http://m.example/same.jpg"}}},
    };
    // If Ruby evaluated any of these, the test would notice: exit!(7) would end the interpreter
    // with a non-zero status, and the other expressions would create a file named PWNED. One
    // address ends in a backslash, which would swallow the closing quote of its string if it were
    // not escaped. One expression sits in the slug, so it is reached when ads is on.
    if (forRuby) {
        raw.push_back({"http://pics.example.tumblr.com/post/1004/#{File.write('PWNED','x')}",
                       "Ruby",
                       {{"http://r.example/#{exit!(7)}\\\"#@x#$0.jpg", "http://r.example/end\\"},
                        {"http://r.example/\\#{1}\\n\\\\'%q(x)\xE6\x97\xA5.jpg", "#{`touch PWNED`}"}}});
    }
    std::vector<TestPost> posts;
    for (const Post& post : raw) {
        // Both forms of the post address are the same here, so the results do not depend on the
        // link setting.
        TestPost photoPost{.url = XmlEscape(post.slug),
                           .urlWithSlug = XmlEscape(post.slug),
                           .caption = XmlEscape(post.caption),
                           .tags = {"wallpaper"}};
        for (const auto& [thumb, full] : post.pictures) {
            test::Picture picture;
            // The widths are written as 75, 1280, 500, in no sorted order, so a generator must
            // look an address up by its width and not by its position.
            picture.urls.emplace_back("75", "http://m.example/tiny.jpg");
            // A missing version is left out of the file altogether, not written as an empty
            // element.
            if (!full.empty())
                picture.urls.emplace_back("1280", XmlEscape(full));
            picture.urls.emplace_back("500", XmlEscape(thumb));
            photoPost.pictures.push_back(picture);
        }
        posts.push_back(photoPost);
    }
    return ReadResponseXml(posts);
}

// The name appears in the trace text, so a failure tells which backup it came from.
struct Source {
    const char* name;
    std::string xml;
};

// The adversarial backup and two of the real ones that ship with the tests.
std::vector<Source> RealisticSources(bool forRuby) {
    // The flag affects just the constructed backup. The other two are read from the test data
    // directory as they are.
    return {{"adversarial", AdversarialBackupXml(forRuby)},
            {"blog-a-mixed.xml", test::ReadFile(test::TestDataDir() + "/real/blog-a-mixed.xml")},
            {"blog-d-photos.xml", test::ReadFile(test::TestDataDir() + "/real/blog-d-photos.xml")}};
}

// One picture as the file gives it, addresses unescaped.
struct ExpectedPicture {
    std::string post;    // the post's url-with-slug
    std::string caption; // the first line of the post's caption
    std::string thumb;   // at 500 pixels
    std::string full;    // at 1280 pixels
};

// The pictures of a read response in the order the generators list them (last photo post first,
// a photoset's photos in file order), read with pugixml alone.
std::vector<ExpectedPicture> PicturesIn(const std::string& xml) {
    // Reads the file without any of the engine's code, so the expectations do not share a mistake
    // with the generators under test.
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(xml.c_str()));
    // The path picks photo posts alone, so text and link posts of the real backups never become
    // expected pictures.
    pugi::xpath_node_set posts = document.select_nodes("/tumblr/posts/post[@type='photo']");
    std::vector<ExpectedPicture> pictures;
    // The index is compared before it is decreased, so the body sees size - 1 down to 0, and an
    // empty set is skipped without the unsigned index wrapping into the loop.
    for (size_t i = posts.size(); i-- > 0;) {
        pugi::xml_node post = posts[i].node();
        // pugixml gives an empty string for a child that does not exist, so a post without a
        // caption needs no check of its own.
        std::string caption = post.child("photo-caption").text().get();
        // A caption without a line break gives npos, and substr then keeps the whole text.
        caption = caption.substr(0, caption.find_first_of("\r\n"));
        std::vector<pugi::xml_node> photos;
        for (pugi::xml_node photo : post.child("photoset").children("photo"))
            photos.push_back(photo);
        // A single photo post has no photoset, and its photo-url elements hang directly under the
        // post. Treating the post as its own photo lets one loop serve both layouts.
        if (photos.empty())
            photos.push_back(post);
        for (pugi::xml_node photo : photos) {
            // Finds an address by its max-width attribute. A width that is not in the file gives
            // an empty string, which matches how the generators treat a missing size.
            auto at = [&](const char* width) {
                return std::string(
                    photo.find_child_by_attribute("photo-url", "max-width", width).text().get());
            };
            pictures.push_back({post.attribute("url-with-slug").value(), caption, at("500"), at("1280")});
        }
    }
    return pictures;
}

std::string Hex(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The bytes are taken as unsigned, because a negative char from a UTF-8 sequence would give an
    // index outside the digits. For example, the letter A is 0x41 and becomes 41.
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Runs a shell command, giving its standard output and its exit status.
std::string RunCommand(const std::string& command, int& status) {
    std::string output;
    // The pipe carries standard output alone. A caller that wants error text as well has to
    // redirect it in the command.
    FILE* pipe = popen(command.c_str(), "r");
    // A pipe that cannot be opened is reported as status -1 with empty output, so a test for 0
    // covers this case too.
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t read;
    // fread gives 0 at the end of the stream, which ends the loop. The number of bytes read is
    // passed to append, so the buffer needs no terminator and zero bytes are kept.
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, read);
    // pclose waits for the command and gives its wait status, in which an exit code is encoded.
    // Zero means a normal exit with code 0; other values are not the plain code.
    status = pclose(pipe);
    return output;
}

// Text comparison alone cannot show that the escaping is right, so a real interpreter loads the
// file and prints the strings it got. They must equal the addresses that PicturesIn read from the
// same XML.
TEST(RubyHashTest, RealRubyLoadsTheHashAndReadsBackEveryAddress) {
    for (const Source& source : RealisticSources(true)) {
        std::vector<ExpectedPicture> pictures = PicturesIn(source.xml);
        ASSERT_FALSE(pictures.empty());
        for (bool ads : {false, true}) {
            SCOPED_TRACE(std::string(source.name) + (ads ? ", ADS" : ", no ADS"));
            // The format has no influence on the Ruby hash, so any one will do.
            const GenerationSettings settings = test::SettingsFor(kHtml, line_breaks::BR, "");
            GenerationResult outcome = Generate(Ruby(1, ads), settings, source.xml);
            ASSERT_TRUE(outcome.Ok());

            // A new directory for each run, so a file left behind by one case cannot be taken for
            // the result of another.
            TempDir dir;
            test::WriteFile(dir.File("pictures.rb"), outcome.Value().text);
            // The script loads the generated file and reads its two global variables. Strings are
            // printed as hex, so quotes, spaces and non-ASCII bytes in an address cannot upset the
            // line format. A missing link is printed as an empty field.
            test::WriteFile(dir.File("read_back.rb"),
                            "load ARGV[0]\n"
                            "$document_info.each { |key, value| puts key + '=' + value }\n"
                            "$pictures.each do |h|\n"
                            "  puts [h.keys.sort.join(','), (h['link'] || '').unpack1('H*'), "
                            "h['thumb'].unpack1('H*')].join(' ')\n"
                            "end\n");
            int status = 0;
            // The command changes into the directory first, because the expressions hidden in the
            // addresses name PWNED without a path. Error output is joined in, so a warning or an
            // error from Ruby appears in the compared text.
            std::string output = RunCommand("cd '" + dir.Path() + "' && '" + std::string(QUIVERLEAF_RUBY) +
                                                "' read_back.rb pictures.rb 2>&1",
                                            status);
            ASSERT_EQ(status, 0) << output;
            EXPECT_FALSE(std::filesystem::exists(dir.File("PWNED"))) << "an address ran as code";

            // The first three lines are the document information in the order the hash lists it,
            // and the title is empty.
            std::string expected =
                "copyright-year=" + CurrentLocalYear() + "\ngenerator-name=Ombrelle - Quiverleaf " +
                FormatVersion(kVersionMajor, kVersionMinor, kVersionRevision) + "\ntitle=\n";
            for (const ExpectedPicture& picture : pictures) {
                const std::string& link = ads ? picture.post : picture.full;
                // When both addresses are equal there is no link key. The script then prints the
                // word thumb, an empty field and the hex, which accounts for the two spaces here.
                // Otherwise the keys come sorted and joined by a comma, followed by both values.
                expected += link == picture.thumb ? "thumb  " + Hex(picture.thumb)
                                                  : "link,thumb " + Hex(link) + " " + Hex(picture.thumb);
                expected += "\n";
            }
            EXPECT_EQ(output, expected);
        }
    }
}

// The XHTML of every markup method, in one root element, is well-formed XML whose addresses read
// back as they were in the input.
TEST(GeneratorXhtmlTest, EveryMarkupMethodParsesAsXmlWithItsAddressesIntact) {
    for (const Source& source : RealisticSources(false)) {
        std::vector<ExpectedPicture> pictures = PicturesIn(source.xml);
        TempDir dir;
        std::string file = dir.File("backup.xml");
        test::WriteFile(file, source.xml);
        for (int32_t lineBreaks : {0, 1, 2}) {
            for (int32_t method : {1, 4, 7, 10, 13, 16}) { // the 500-pixel row of every markup generator
                SCOPED_TRACE(std::string(source.name) + ", method " + std::to_string(method) +
                             ", line breaks " + std::to_string(lineBreaks));
                const GenerationSettings settings = test::SettingsFor(kXhtml, lineBreaks, "Read more");
                // Goes through GeneratePost with a method number, so the choice of generator, size
                // and variant from the catalogue is tested as well, which the Generate helper
                // above leaves out.
                GenerationResult result = GeneratePost(test::Request(method, file, "", settings));
                ASSERT_TRUE(result.Ok()) << test::MessageTexts(result);
                EXPECT_EQ(test::MessageTexts(result), "");

                // The generated text is a fragment with many elements side by side, while an XML
                // document has a single root, so a root element is put around it.
                std::string wrapped = "<root>" + result.Value().text + "</root>";
                pugi::xml_document document;
                pugi::xml_parse_result parsed = document.load_string(wrapped.c_str());
                ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset << "\n" << wrapped;

                const MethodEntry& entry = MethodCatalogue()[static_cast<size_t>(method)];
                std::vector<std::string> expectedSrc, expectedHref, src, href;
                for (const ExpectedPicture& picture : pictures) {
                    // The variant of these rows is the ads switch, so it decides between the post
                    // address and the full picture as the link target.
                    const std::string& target = entry.variant ? picture.post : picture.full;
                    // The wallpapers list writes a caption link ahead of the picture link, unless
                    // the caption is empty. It is added first because the lists are compared in
                    // order.
                    if (entry.generator == GeneratorKind::WallpapersList && !picture.caption.empty())
                        expectedHref.push_back(picture.post);
                    // An image that would link to its own address has no link, so the source list
                    // can be longer than the link list.
                    if (target != picture.thumb)
                        expectedHref.push_back(target);
                    expectedSrc.push_back(picture.thumb);
                }
                // Collects the attributes as the parser decoded them, in document order. Comparing
                // whole lists then checks order, count and repeated addresses in one go.
                for (const pugi::xpath_node& node : document.select_nodes("//img/@src"))
                    src.emplace_back(node.attribute().value());
                for (const pugi::xpath_node& node : document.select_nodes("//a/@href"))
                    href.emplace_back(node.attribute().value());
                EXPECT_EQ(src, expectedSrc);
                EXPECT_EQ(href, expectedHref);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Every method in batch mode (no status sink), in every format and line-break setting.

TEST(GeneratorBatchTest, EveryMethodRunsInEveryFormatAndLineBreakSetting) {
    TempDir dir;
    std::string file = dir.File("posts.xml");
    // A text post stands between the two photo posts, so the item count of 2 below shows that it
    // is passed over and not counted.
    test::WriteFile(file, ReadResponseXml({PostWith("A"), kNoPhotoPosts[0], PostWith("B")}));
    const auto& catalogue = MethodCatalogue();
    // The loop below runs to a fixed 27 and indexes the catalogue with it, so the size is asserted
    // first. A new method makes this line fail and reminds the reader to extend the loop.
    ASSERT_EQ(catalogue.size(), 27u);
    for (int32_t format : {kBB, kHtml, kXhtml, kLJ}) {
        for (int32_t lineBreaks : {0, 1, 2}) {
            const GenerationSettings settings = test::SettingsFor(format, lineBreaks, "More");
            for (int32_t method = 0; method < 27; ++method) {
                SCOPED_TRACE("method " + std::to_string(method) + ", format " + std::to_string(format) +
                             ", line breaks " + std::to_string(lineBreaks));
                const MethodEntry& entry = catalogue[static_cast<size_t>(method)];
                // The search text is two spaces, and both photo posts are still counted, so a
                // blank search filters nothing out.
                GenerationResult result = GeneratePost(test::Request(method, file, "  ", settings));
                ASSERT_TRUE(result.Ok()) << test::MessageTexts(result);
                EXPECT_EQ(result.Value().itemCount, 2);
                EXPECT_EQ(test::MessageTexts(result), "");
                const std::string& text = result.Value().text;
                // A negative size code marks a method that shows no pictures, so the checks on
                // widths that follow do not apply to it.
                if (entry.sizeCode < 0)
                    continue; // the link lists have their own tests
                std::string width = PictureWidthText(entry.sizeCode);
                // For a 250-pixel method A250 and B250 must be there and the 500 and 75 addresses
                // must not. The width 1280 is left out of this list because it also appears as a
                // link target, whatever size is shown.
                for (const char* other : {"500", "250", "75"}) {
                    bool shown = width == other;
                    EXPECT_EQ(text.find(std::string("A") + other) != std::string::npos, shown) << text;
                    EXPECT_EQ(text.find(std::string("B") + other) != std::string::npos, shown) << text;
                }
                // B is the later post in the file and must come first in the text.
                EXPECT_LT(text.find(std::string("B") + width), text.find(std::string("A") + width)) << text;
                // The post address appears for one of two reasons: the ads variant links pictures
                // to it, or the wallpapers list links its caption to it.
                bool linksToPost = entry.variant || entry.generator == GeneratorKind::WallpapersList;
                EXPECT_EQ(text.find("http://b.example/post/A/slug") != std::string::npos, linksToPost)
                    << text;
                // Without ads the 1280-pixel address is always present, as the link or as the
                // picture itself; with ads the post address takes its place.
                EXPECT_EQ(text.find("A1280") != std::string::npos, !entry.variant) << text;
            }
        }
    }
}

} // namespace
} // namespace ql
