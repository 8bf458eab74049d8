/*
 * Runs the link list methods end to end: posts are written as backup XML, GeneratePost reads them
 * back, and the text it returns is compared byte for byte. Posts come out from the last in the
 * file to the first, while the pictures inside one post keep their order, so the fixture's lists
 * start with Q1 and Q2 and end with P. Each test starts from the same two-post file and may
 * overwrite it through path_ before generating again. The CR LF after the last entry is cut off,
 * though a break tag before it stays.
 */
#include "tests/support/test_support.h"

#include "engine/generate_post.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

using namespace test;

// Unscoped, so that a value passes as the int32_t method of the helpers below without a cast. The
// Plain kinds write the bare address where the others wrap it in a link.
enum Method : int32_t { DirectLinks = 17, DirectLinksPlain = 18, LinksToPosts = 19, LinksToPostsPlain = 20 };

class LinkListsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A post with one picture P, then a photoset with Q1 and Q2.
        path_ = dir_.File("posts.xml");
        WriteFile(
            path_,
            ReadResponseXml({
                {.url = "http://b/1", .urlWithSlug = "http://b/1/first", .pictures = {Pic("P")}},
                {.url = "http://b/2", .urlWithSlug = "http://b/2/second", .pictures = {Pic("Q1"), Pic("Q2")}},
            }));
    }

    // Works only over the file from SetUp: it expects itemCount 2, because posts are counted and
    // not their three pictures. A test that writes other posts calls Text, which leaves the count
    // alone.
    std::string Generate(int32_t method, int32_t format, int32_t lineBreaks = 0,
                         int32_t linkToPost = link_to_post_format::WithSlug) {
        GenerationSettings settings = SettingsFor(format, lineBreaks);
        settings.LinkToPostFormat = linkToPost;
        GenerationResult result = GeneratePost(Request(method, path_, "", settings));
        EXPECT_TRUE(result.Ok()) << MessageTexts(result);
        EXPECT_EQ(result.Value().itemCount, 2);
        return result.Value().text;
    }

    // The text of method over the current file, in settings.
    std::string Text(int32_t method, const GenerationSettings& settings, const std::string& search = "") {
        GenerationResult result = GeneratePost(Request(method, path_, search, settings));
        EXPECT_TRUE(result.Ok()) << MessageTexts(result);
        return result.Value().text;
    }

    TempDir dir_;
    std::string path_;
};

TEST_F(LinkListsTest, DirectLinksInEveryFormat) {
    struct Case {
        int32_t method, format, lineBreaks;
        const char* expected;
    };
    // In formats 1 and 2 the setting puts a BR after the line (0) or wraps the line in P (1) or
    // DIV (2). Formats 0 and 3 end a line with CR LF alone, so {DirectLinksPlain, 3, 2} shows no
    // DIV.
    const Case cases[] = {
        {DirectLinksPlain, 0, 0, "Q1\r\nQ2\r\nP"},
        {DirectLinks, 0, 0, "[URL=Q1]Q1[/URL]\r\n[URL=Q2]Q2[/URL]\r\n[URL=P]P[/URL]"},
        {DirectLinksPlain, 1, 1, "<P>Q1</P>\r\n<P>Q2</P>\r\n<P>P</P>"},
        {DirectLinksPlain, 1, 0, "Q1<BR>\r\nQ2<BR>\r\nP<BR>"},
        {DirectLinks, 1, 0,
         "<A HREF=\"Q1\">Q1</A><BR>\r\n<A HREF=\"Q2\">Q2</A><BR>\r\n<A HREF=\"P\">P</A><BR>"},
        {DirectLinks, 2, 2,
         "<div><a href=\"Q1\">Q1</a></div>\r\n<div><a href=\"Q2\">Q2</a></div>\r\n<div><a "
         "href=\"P\">P</a></div>"},
        {DirectLinksPlain, 2, 0, "Q1<br />\r\nQ2<br />\r\nP<br />"},
        {DirectLinks, 3, 1, "<a href=\"Q1\">Q1</a>\r\n<a href=\"Q2\">Q2</a>\r\n<a href=\"P\">P</a>"},
        {DirectLinksPlain, 3, 2, "Q1\r\nQ2\r\nP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Generate(c.method, c.format, c.lineBreaks), c.expected)
            << "method " << c.method << " format " << c.format << " breaks " << c.lineBreaks;
}

TEST_F(LinkListsTest, LinksToPostsFollowTheSlugSetting) {
    constexpr int32_t kNoSlug = link_to_post_format::NoSlug;
    // Generate's default argument asks for urlWithSlug; kNoSlug makes the same post give its url.
    EXPECT_EQ(Generate(LinksToPostsPlain, 0), "http://b/2/second\r\nhttp://b/1/first");
    EXPECT_EQ(Generate(LinksToPostsPlain, 0, 0, kNoSlug), "http://b/2\r\nhttp://b/1");
    EXPECT_EQ(Generate(LinksToPosts, 1, 2, kNoSlug), "<DIV><A HREF=\"http://b/2\">http://b/2</A></DIV>\r\n"
                                                     "<DIV><A HREF=\"http://b/1\">http://b/1</A></DIV>");
    EXPECT_EQ(Generate(LinksToPosts, 3, 0, kNoSlug),
              "<a href=\"http://b/2\">http://b/2</a>\r\n<a href=\"http://b/1\">http://b/1</a>");
}

TEST_F(LinkListsTest, MissingAddressesAndEmptyWalks) {
    WriteFile(path_, ReadResponseXml({
                         {.pictures = {Pic("A")}},
                         {.pictures = {Pic("")}}, // no 1280-pixel picture
                         {.pictures = {Pic("C")}},
                     }));
    GenerationSettings bbCode = SettingsFor(post_format::BBCode);
    // A post with an empty address keeps its place in the list: as a link without target here, as
    // an empty line between C and A in the plain list.
    EXPECT_EQ(Text(DirectLinks, bbCode), "[URL=C]C[/URL]\r\n[URL=][/URL]\r\n[URL=A]A[/URL]");
    EXPECT_EQ(Text(DirectLinksPlain, bbCode), "C\r\n\r\nA");
    GenerationSettings paragraphs = SettingsFor(post_format::HtmlMarkup, line_breaks::P);
    EXPECT_EQ(Text(DirectLinksPlain, paragraphs), "<P>C</P>\r\n<P>A</P>") << "an empty paragraph vanishes";
    EXPECT_EQ(Text(LinksToPostsPlain, paragraphs), "")
        << "posts without addresses give empty lines, and P drops them";

    // Finding nothing is a success with empty text and a count of 0, both for a file without photo
    // posts and for a search that matches no post.
    WriteFile(path_, ReadResponseXml({{.type = "quote"}}));
    GenerationResult noPhotos = GeneratePost(Request(DirectLinks, path_, "", bbCode));
    EXPECT_TRUE(noPhotos.Ok());
    EXPECT_EQ(noPhotos.Value().text, "");
    EXPECT_EQ(noPhotos.Value().itemCount, 0);
    GenerationResult noMatch = GeneratePost(Request(LinksToPosts, path_, "no such text", bbCode));
    EXPECT_TRUE(noMatch.Ok());
    EXPECT_EQ(noMatch.Value().itemCount, 0);
}

TEST_F(LinkListsTest, PlainAddressesAreEscapedToo) {
    // The XML reader decodes these references, so the address in memory holds a real quote and
    // real angle brackets. They must be escaped again on output, or the address would open a
    // script tag inside the paragraph.
    WriteFile(path_, ReadResponseXml({{.url = "u", .urlWithSlug = "http://b/&quot;&gt;&lt;script&gt;"}}));
    EXPECT_EQ(Text(LinksToPostsPlain, SettingsFor(post_format::XhtmlMarkup, line_breaks::P)),
              "<p>http://b/&quot;&gt;&lt;script&gt;</p>");
}

} // namespace
} // namespace ql
