#include "tests/support/test_support.h"

#include "engine/generate_post.h"
#include "engine/markup.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

using namespace test;

const MarkupFormat kMarkdown{post_format::Markdown};

TEST(MarkdownTest, TextCanNeverBecomeMarkup) {
    const std::pair<const char*, const char*> cases[] = {
        {"a*b_c[d](e)<f>#g!h\\i", "a\\*b\\_c\\[d\\]\\(e\\)\\<f\\>\\#g\\!h\\\\i"},
        {"`code` ~~s~~ |t| ^x^ $m$ {a}", "\\`code\\` \\~\\~s\\~\\~ \\|t\\| \\^x\\^ \\$m\\$ \\{a\\}"},
        // Block markers count where the text starts, since a text may start a line.
        {"1. not a list", "1\\. not a list"},
        {"- + = mid", "\\- + = mid"},
        {"+x", "\\+x"},
        {"=x", "\\=x"},
        {"12.5 and 3. and a.b", "12\\.5 and 3. and a.b"},
        // Markdown lets a line start with up to three blanks before a marker.
        {"   1. tag", "   1\\. tag"},
        {"  - tag", "  \\- tag"},
        // A line end would start a block inside a link's text.
        {"one\r\n# two\nthree", "one  \\# two three"},
        // A character reference shows its character and is kept; a bare & is escaped.
        {"Tom &amp; Jerry&#8217;s &#x2019; & &nope &;", "Tom &amp; Jerry&#8217;s &#x2019; \\& \\&nope \\&;"},
        {"plain words, \"quoted\" 'and' caf\xC3\xA9", "plain words, \"quoted\" 'and' caf\xC3\xA9"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(FormatText(kMarkdown, text), escaped) << text;
        // The four markup formats take texts as they are (captions are HTML already).
        for (int32_t format = post_format::BBCode; format <= post_format::LiveJournal; ++format)
            EXPECT_EQ(FormatText({format}, text), text) << text;
    }
}

TEST(MarkdownTest, AddressesCannotLeaveTheirDestination) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://x/a b(c)<d>[e]", "http://x/a%20b%28c%29%3Cd%3E%5Be%5D"},
        {"http://x/\"t\" `c` \\e\t\r\n\x7F", "http://x/%22t%22%20%60c%60%20%5Ce%09%0D%0A%7F"},
        // Characters that do not end a destination stay; so does an existing escape.
        {"https://x/p_1*2~3?a=1&b=2#f%20g", "https://x/p_1*2~3?a=1&b=2#f%20g"},
        // Markdown reads character references in a destination: one that would be read stays &.
        {"http://x/?a=1&copy;&#38;", "http://x/?a=1&amp;copy;&amp;#38;"},
    };
    for (const auto& [url, escaped] : cases) {
        EXPECT_EQ(EscapeAddress(kMarkdown, url), escaped) << url;
        EXPECT_EQ(FormatImage(kMarkdown, url), "![](" + std::string(escaped) + ")") << url;
        EXPECT_EQ(FormatLink(kMarkdown, url, "T"), "[T](" + std::string(escaped) + ")") << url;
    }
    // A link without a text shows its destination as text.
    EXPECT_EQ(FormatLink(kMarkdown, "http://x/a_b (1)", ""),
              "[http://x/a\\_b%20%281%29](http://x/a_b%20%281%29)");
}

TEST(MarkdownTest, PicturesLinkedPicturesAndAltTexts) {
    EXPECT_EQ(FormatImage(kMarkdown, "u", "A *cat* [1]"), "![A \\*cat\\* \\[1\\]](u)");
    EXPECT_EQ(FormatLink(kMarkdown, "full", FormatImage(kMarkdown, "thumb")), "[![](thumb)](full)");
    // The other formats have no alt text.
    EXPECT_EQ(FormatImage({post_format::HtmlMarkup}, "u", "A cat"), "<IMG SRC=\"u\">");
}

TEST(MarkdownTest, BareAddressesAreAutolinksOrText) {
    auto bare = [](const MarkupFormat& format, std::string_view url) {
        std::string out;
        AppendBareAddress(format, out, url);
        return out;
    };
    EXPECT_EQ(bare(kMarkdown, "http://x/a_b_c*d"), "<http://x/a_b_c*d>");
    EXPECT_EQ(bare(kMarkdown, "https://x/a b>c"), "<https://x/a%20b%3Ec>");
    // Without a scheme an autolink would be an HTML tag: the address is shown as text.
    EXPECT_EQ(bare(kMarkdown, "script"), "script");
    EXPECT_EQ(bare(kMarkdown, "//x/a_b"), "//x/a\\_b");
    EXPECT_EQ(bare(kMarkdown, "img src=x onerror=y"), "img%20src=x%20onerror=y");
    EXPECT_EQ(bare(kMarkdown, ""), "");
    // The other formats write the address escaped, as they always have.
    EXPECT_EQ(bare({post_format::BBCode}, "http://x/[b]"), "http://x/%5Bb%5D");
    EXPECT_EQ(bare({post_format::HtmlMarkup}, "http://x/<b>"), "http://x/&lt;b&gt;");
}

// The generators put their texts through the text piece: a caption and the debug list's numbers.
TEST(MarkdownTest, GeneratedTextsAreEscaped) {
    TempDir dir;
    const std::string path = dir.File("posts.xml");
    WriteFile(path,
              ReadResponseXml({{.url = "http://b/1",
                                .urlWithSlug = "http://b/1/s(1)",
                                .caption = "*_[]()&amp;lt;b&amp;gt;#!\\ caption\nsecond line",
                                .pictures = {Pic("http://m/p 1280.jpg", "250", "http://m/p_250.jpg")}}}));
    auto generate = [&](int32_t method, int32_t format) {
        GenerationResult result = GeneratePost(Request(method, path, "", SettingsFor(format, 0, "More")));
        EXPECT_TRUE(result.Ok()) << MessageTexts(result);
        return result.Ok() ? result.Value().text : std::string();
    };
    EXPECT_EQ(generate(0, post_format::Markdown),
              "[\\*\\_\\[\\]\\(\\)\\<b\\>\\#\\!\\\\ caption](http://b/1/s%281%29)  \r\n"
              "\r\n"
              "[![](http://m/p_250.jpg)](http://m/p%201280.jpg)  ");
    EXPECT_EQ(generate(8, post_format::Markdown), "1\\.  \r\n\r\n[![]()](http://m/p%201280.jpg)  ");
    // The same caption goes into the HTML formats as it is.
    EXPECT_EQ(generate(0, post_format::HtmlMarkup),
              "<A HREF=\"http://b/1/s(1)\">*_[]()&lt;b&gt;#!\\ caption</A><BR>\r\n<BR>\r\n"
              "<A HREF=\"http://m/p 1280.jpg\"><IMG SRC=\"http://m/p_250.jpg\"></A><BR>\r\n<BR>");
    // The last line keeps its break, as in the HTML formats; Markdown ignores a break that ends a
    // paragraph.
    EXPECT_EQ(generate(18, post_format::Markdown), "<http://m/p%201280.jpg>  ");
    EXPECT_EQ(generate(20, post_format::Markdown), "<http://b/1/s%281%29>  ");
    // No cut and no aligned block around a gallery.
    EXPECT_EQ(generate(3, post_format::Markdown), "[![](http://m/p_250.jpg)](http://m/p%201280.jpg) ");
    // A caption held as HTML (as API v2 backups hold them) links its text, not its tags.
    WriteFile(path,
              ReadResponseXml({{.url = "http://b/1",
                                .urlWithSlug = "http://b/1/s",
                                .caption = "&lt;p&gt;Sunset &amp;amp; sea&lt;/p&gt;",
                                .pictures = {Pic("http://m/p_1280.jpg", "250", "http://m/p_250.jpg")}}}));
    EXPECT_EQ(generate(0, post_format::Markdown),
              "[Sunset \\& sea](http://b/1/s)  \r\n\r\n[![](http://m/p_250.jpg)](http://m/p_1280.jpg)  ");
}

} // namespace
} // namespace ql
