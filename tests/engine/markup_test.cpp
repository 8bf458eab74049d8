/*
 * Calls the functions that build single pieces of markup directly, without files or posts, and
 * compares the exact strings they return. A MarkupFormat carries the format, the line break
 * setting and the default cut label into each call. Two tables fix the output per format, and the
 * tests after them fix which inputs are escaped and which pass through.
 */
#include "tests/support/test_support.h"

#include "engine/markup.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

// The tables fill the members by position, and format and lineBreaks have the same type, so
// swapping them still compiles: {1, 2} is HTML with DIV, {2, 1} is XHTML with P.
struct LineBreakCase {
    int32_t format;
    int32_t lineBreaks;
    const char* line;
    const char* expected;
};

TEST(MarkupTest, LineBreakInEveryFormatAndSetting) {
    // An empty line is where the settings differ most in formats 1 and 2: BR still writes a break,
    // P writes nothing, not even the CR LF, and DIV holds a &nbsp; because a browser gives an
    // empty DIV no height.
    const LineBreakCase cases[] = {
        {0, 0, "x", "x\r\n"},
        {0, 1, "x", "x\r\n"},
        {0, 2, "x", "x\r\n"},
        {0, 0, "", "\r\n"},
        {0, 1, "", "\r\n"},
        {0, 2, "", "\r\n"},
        {1, 0, "x", "x<BR>\r\n"},
        {1, 1, "x", "<P>x</P>\r\n"},
        {1, 2, "x", "<DIV>x</DIV>\r\n"},
        {1, 0, "", "<BR>\r\n"},
        {1, 1, "", ""},
        {1, 2, "", "<DIV>&nbsp;</DIV>\r\n"},
        {2, 0, "x", "x<br />\r\n"},
        {2, 1, "x", "<p>x</p>\r\n"},
        {2, 2, "x", "<div>x</div>\r\n"},
        {2, 0, "", "<br />\r\n"},
        {2, 1, "", ""},
        {2, 2, "", "<div>&nbsp;</div>\r\n"},
        {3, 0, "x", "x\r\n"},
        {3, 1, "x", "x\r\n"},
        {3, 2, "x", "x\r\n"},
        {3, 0, "", "\r\n"},
        {3, 1, "", "\r\n"},
        {3, 2, "", "\r\n"},
        // Markdown: a hard break of two spaces whatever the setting; an empty line parts paragraphs.
        {4, 0, "x", "x  \r\n"},
        {4, 1, "x", "x  \r\n"},
        {4, 2, "x", "x  \r\n"},
        {4, 0, "", "\r\n"},
        {4, 1, "", "\r\n"},
        // Out-of-range settings give nothing at all.
        {6, 0, "x", ""},
        {1, 3, "x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatLineBreak({c.format, c.lineBreaks}, c.line), c.expected)
            << "format " << c.format << " breaks " << c.lineBreaks << " line '" << c.line << "'";
    }
}

TEST(MarkupTest, LinkImageCutAndLeftAlignedPerFormat) {
    struct Case {
        int32_t format;
        const char* link;
        const char* linkShowingAddress;
        const char* image;
        const char* cutWithLabel;
        const char* cutWithoutLabel;
        const char* leftAligned;
    };
    const Case cases[] = {
        {0, "[URL=u]T[/URL]", "[URL=u]u[/URL]", "[IMG]u[/IMG]", "[MORE=L]C[/MORE]", "[MORE]C[/MORE]",
         "<div align=\"left\">B</div>"},
        {1, "<A HREF=\"u\">T</A>", "<A HREF=\"u\">u</A>", "<IMG SRC=\"u\">", "C", "C", "B"},
        {2, "<a href=\"u\">T</a>", "<a href=\"u\">u</a>", "<img src=\"u\" />", "C", "C", "B"},
        {3, "<a href=\"u\">T</a>", "<a href=\"u\">u</a>", "<img src=\"u\" border=\"0\">",
         "<lj-cut text=\"L\">C</lj-cut>", "<lj-cut>C</lj-cut>", "<div align=\"left\">B</div>"},
        // Markdown has no cut and no aligned block: the content stands as it is.
        {4, "[T](u)", "[u](u)", "![](u)", "C", "C", "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // The label L is the one a cut falls back on when the call names none.
        MarkupFormat format{c.format, 0, "L"};
        EXPECT_EQ(FormatLink(format, "u", "T"), c.link);
        // An empty text makes the address its own link text.
        EXPECT_EQ(FormatLink(format, "u", ""), c.linkShowingAddress);
        EXPECT_EQ(FormatImage(format, "u"), c.image);
        EXPECT_EQ(FormatMoreCut(format, "C"), c.cutWithLabel); // omitted label: the setting applies
        // With three arguments the label comes before the content. An empty label given this way
        // overrides the setting L and leaves the cut untitled, which is not the same as omitting
        // it.
        EXPECT_EQ(FormatMoreCut(format, "", "C"), c.cutWithoutLabel);
        EXPECT_EQ(FormatLeftAligned(format, "B"), c.leftAligned);
    }
}

TEST(MarkupTest, OmittedLabelWithEmptySettingGivesUntitledCut) {
    EXPECT_EQ(FormatMoreCut({post_format::BBCode, 0, ""}, "C"), "[MORE]C[/MORE]");
    MarkupFormat liveJournal{post_format::LiveJournal, 0, ""};
    EXPECT_EQ(FormatMoreCut(liveJournal, "C"), "<lj-cut>C</lj-cut>");
    // A label in the call wins over the setting, here an empty one.
    EXPECT_EQ(FormatMoreCut(liveJournal, "Own", "C"), "<lj-cut text=\"Own\">C</lj-cut>");
}

TEST(MarkupTest, AddressesCannotBreakOutOfTheirMarkup) {
    // Holds the characters that could end an attribute or a BBCode tag, plus an ampersand, which
    // comes out unchanged in both formats.
    const std::string url = "http://x/a\"b<c>d[e]f&g";
    MarkupFormat html{post_format::HtmlMarkup};
    // In HTML the quote and angle brackets become references, in the attribute and in the shown
    // address alike; square brackets mean nothing there and stay.
    EXPECT_EQ(FormatLink(html, url, ""),
              "<A HREF=\"http://x/a&quot;b&lt;c&gt;d[e]f&g\">http://x/a&quot;b&lt;c&gt;d[e]f&g</A>");
    EXPECT_EQ(FormatImage(html, url), "<IMG SRC=\"http://x/a&quot;b&lt;c&gt;d[e]f&g\">");
    EXPECT_EQ(FormatImage({post_format::XhtmlMarkup}, url),
              "<img src=\"http://x/a&quot;b&lt;c&gt;d[e]f&g\" />");
    // The LiveJournal label stands inside a quoted attribute, so it is escaped like an address.
    EXPECT_EQ(FormatMoreCut({post_format::LiveJournal, 0, "a\"<b>"}, "C"),
              "<lj-cut text=\"a&quot;&lt;b&gt;\">C</lj-cut>");
    MarkupFormat bbCode{post_format::BBCode};
    // In BBCode a ] would end the URL tag early, so square brackets are percent-encoded, while
    // quotes and angle brackets stay.
    EXPECT_EQ(FormatLink(bbCode, url, ""),
              "[URL=http://x/a\"b<c>d%5Be%5Df&g]http://x/a\"b<c>d%5Be%5Df&g[/URL]");
    EXPECT_EQ(FormatImage(bbCode, "http://x/[IMG]"), "[IMG]http://x/%5BIMG%5D[/IMG]");
}

TEST(MarkupTest, TextsOtherThanAddressesAreCopiedUnchanged) {
    // Callers pass link texts and lines that are markup already; escaping them here would show the
    // tags of a caption as text.
    MarkupFormat html{post_format::HtmlMarkup, line_breaks::P};
    EXPECT_EQ(FormatLink(html, "http://x/p", "<b>Caption & more</b>"),
              "<A HREF=\"http://x/p\"><b>Caption & more</b></A>");
    EXPECT_EQ(FormatLineBreak(html, "a & <b>"), "<P>a & <b></P>\r\n");
    // A BBCode label is copied with its own tags, unlike the LiveJournal label, which sits in an
    // attribute.
    EXPECT_EQ(FormatMoreCut({post_format::BBCode}, "[b]L[/b]", "C"), "[MORE=[b]L[/b]]C[/MORE]");
}

} // namespace
} // namespace ql
