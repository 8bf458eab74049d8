// Placeholder values escaped for each markup a template may declare: nothing from a backup may
// open a tag, a link or an attribute, and what shows is the value itself.

#include "engine/caption_text.h"
#include "engine/templates/template_escaping.h"

#include <gtest/gtest.h>

#include <string>

namespace ql {
namespace {

std::string Text(TemplateMarkup markup, std::string_view text) {
    std::string out;
    AppendTemplateText(markup, out, text);
    return out;
}

std::string Address(TemplateMarkup markup, std::string_view address) {
    std::string out;
    AppendTemplateAddress(markup, out, address);
    return out;
}

TEST(TemplateEscapingTest, TextsAndAddressesInEachMarkup) {
    using M = TemplateMarkup;
    const std::string hostile = "<b a='1'>\"[b]x[/b]\" & *_`#|~(1)! \\ кот";
    const std::string wj = "\xE2\x81\xA0"; // U+2060 WORD JOINER
    struct Case {
        M markup;
        std::string text, address;
    };
    const Case cases[] = {
        {M::Html, "&lt;b a=&#39;1&#39;&gt;&quot;[b]x[/b]&quot; &amp; *_`#|~(1)! \\ кот",
         "&lt;b a=&#39;1&#39;&gt;&quot;[b]x[/b]&quot; &amp; *_`#|~(1)! \\ кот"},
        {M::BBCode, "<b a='1'>\"[" + wj + "b]x[" + wj + "/b]\" & *_`#|~(1)! \\ кот",
         "<b a='1'>\"%5Bb%5Dx%5B/b%5D\" & *_`#|~(1)! \\ кот"},
        {M::Markdown, "\\<b a='1'\\>\"\\[b\\]x\\[/b\\]\" \\& \\*\\_\\`\\#\\|\\~\\(1\\)\\! \\\\ кот",
         "%3Cb%20a=%271%27%3E%22%5Bb%5Dx%5B/"
         "b%5D%22%20&amp;%20%2A_%60#%7C~%281%29!%20%5C%20%D0%BA%D0%BE%D1%82"},
        {M::Plain, hostile, hostile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.markup));
        EXPECT_EQ(Text(c.markup, hostile), c.text);
        EXPECT_EQ(Address(c.markup, hostile), c.address);
    }
}

TEST(TemplateEscapingTest, AnOrdinaryAddressStaysAsItIsEverywhere) {
    const std::string address = "https://64.media.tumblr.com/abc_12/tumblr_x1y2-z_1280.jpg?a=1&b=%20";
    for (TemplateMarkup markup : {TemplateMarkup::BBCode, TemplateMarkup::Plain})
        EXPECT_EQ(Address(markup, address), address) << static_cast<int>(markup);
    // HTML and Markdown read character references in an address: & is written as one, which
    // reads back as &.
    for (TemplateMarkup markup : {TemplateMarkup::Html, TemplateMarkup::Markdown})
        EXPECT_EQ(Address(markup, address),
                  "https://64.media.tumblr.com/abc_12/tumblr_x1y2-z_1280.jpg?a=1&amp;b=%20");
}

TEST(TemplateEscapingTest, AddressesThatCouldRunCodeAreLeftOut) {
    for (const char* address : {"javascript:alert(1)", " JavaScript:alert(1)", "java\tscript:alert(1)",
                                "\x01vbscript:x", "data:text/html,x"}) {
        for (TemplateMarkup markup : {TemplateMarkup::Html, TemplateMarkup::BBCode, TemplateMarkup::Markdown})
            EXPECT_EQ(Address(markup, address), "") << address;
        EXPECT_EQ(Address(TemplateMarkup::Plain, address), address);
    }
    // A scheme spelt with a character reference is no scheme to the check, and is written so that
    // Markdown cannot read the reference either.
    EXPECT_EQ(Address(TemplateMarkup::Markdown, "&#106;avascript:alert(1)"),
              "&amp;#106;avascript:alert%281%29");
    EXPECT_EQ(Address(TemplateMarkup::Html, "&#106;avascript:alert(1)"), "&amp;#106;avascript:alert(1)");
    for (const char* address : {"HTTPS://m/a.jpg", "http://m/a.jpg", "/post/1", "a/b:c", "", "?q=x:y"})
        EXPECT_EQ(Address(TemplateMarkup::BBCode, address), address);
}

TEST(TemplateEscapingTest, CaptionsBecomeOneLineOfPlainText) {
    struct Case {
        std::string html, text;
    };
    const Case cases[] = {
        {"<p>Misty <b>lake</b></p>\r\n<p>at&nbsp;dawn</p>", "Misty lake at dawn"},
        {"a<br/>b<BR>c", "a b c"},
        {"Tom &amp; Jerry &lt;3 &#1082;&#x43E;&#X442; &unknown; &#0; &#xD800; 5 &lt 6",
         "Tom & Jerry <3 кот &unknown; "
         "\xEF\xBF\xBD \xEF\xBF\xBD 5 "
         "&lt 6"},
        {"  a < b  ", "a < b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionAsText(c.html), c.text) << c.html;
}

} // namespace
} // namespace ql
