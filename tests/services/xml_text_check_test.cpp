#include "services/xml/xml_text_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

using ql::CheckAndIndexXmlText;
using ql::CheckAndIndexXmlTextSplitAt;
using ql::XmlTextIndex;

namespace {

struct Answer {
    bool ok = false;
    int64_t line = 0;
    int64_t column = 0;
    std::string reason;
};

Answer Of(const ql::Result<XmlTextIndex>& check) {
    return {check.Ok(), check.GetError().line, check.GetError().column, check.ErrorText()};
}

Answer OnePart(const std::string& text) {
    return Of(CheckAndIndexXmlText(text));
}

Answer SplitAt(const std::string& text, size_t split) {
    return Of(CheckAndIndexXmlTextSplitAt(text, split));
}

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE tumblr [<!ENTITY host \"http://a\">]>\n"
                          "<!-- a backup -->\n";
const std::string kPosts = "<tumblr version=\"1.0\"><posts total=\"2\">\n"
                           "  <post id=\"1\" type=\"photo\"><photo-caption>caf\xC3\xA9 &amp; tea &#233;"
                           "</photo-caption><tag>a&lt;b</tag></post>\n"
                           "  <post id=\"2\" type=\"photo\" title='it&apos;s'>"
                           "<![CDATA[ <post id=\"3\"> & ]]><!-- <post id=\"4\"> --><photo-url/></post>\n"
                           "</posts></tumblr>";

} // namespace

// The second part is checked on another thread as if it started inside the root element; the
// answer, and the fault's place and reason, must be the one-part scan's wherever the text is cut:
// inside a tag, a reference, a multi-byte character, a comment or CDATA that holds "<post", the
// document type declaration, or right at the root's end tag.
TEST(XmlTextCheckTest, EverySplitGivesTheOnePartAnswer) {
    const struct {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"well-formed", kHead + kPosts + "\n<!-- after -->\n", true},
        {"root left open", kHead + "<tumblr><posts><post id=\"1\">text", true},
        {"control character late",
         kHead + kPosts.substr(0, kPosts.size() - 17) + "\x01" + "</posts></tumblr>", false},
        {"DTD entity late", kHead + "<tumblr><posts><post>a</post><post>&host;</post></posts></tumblr>",
         false},
        {"undeclared entity late", "<tumblr><posts><post>a</post><post>&media;</post></posts></tumblr>",
         false},
        {"attribute list declared",
         "<!DOCTYPE tumblr [<!ENTITY a 'b'>\n  <!ATTLIST post type CDATA \"photo\">]>\n" + kPosts, false},
        {"parameter entity referenced",
         "<!DOCTYPE tumblr [<!ENTITY % list '<!ATTLIST post type CDATA \"photo\">'> %list;]>" + kPosts,
         false},
        {"declarations only in literals and comments",
         "<!DOCTYPE tumblr [<!ENTITY a '<!ATTLIST post type CDATA \"photo\"> %b;'>"
         "<!ENTITY % b 'c'><!-- <!ATTLIST post> %b; --><?pi <!ATTLIST post> %b; ?>]>" +
             kPosts,
         true},
        {"text after the root", kPosts + "\ntrailing words", false},
        {"a second root", kPosts + "\n<tumblr/>", false},
        {"a stray end tag after the root", kPosts + "</extra>\n<!-- c -->", true},
        {"CDATA after the root", kPosts + "<![CDATA[x]]>", false},
        {"invalid UTF-8 late", kHead + "<tumblr><post>ok</post><post>a\xC3\x28</post></tumblr>", false},
        {"unterminated comment", "<tumblr><post>a</post><!-- <post>b</post></tumblr>", false},
        {"less-than in a value", "<tumblr><post a=\"x<post b='1'>\">c</post></tumblr>", true},
        {"declaration late", "<tumblr/>\n<?xml version=\"1.0\"?>", false},
        {"deep nesting closing", "<a><b><c><d>x</d></c></b></a>  \n", true},
    };
    for (const auto& c : cases) {
        Answer expected = OnePart(c.text);
        ASSERT_EQ(expected.ok, c.ok) << c.name << ": " << expected.reason;
        for (size_t split = 0; split <= c.text.size(); ++split) {
            Answer got = SplitAt(c.text, split);
            ASSERT_EQ(got.ok, expected.ok) << c.name << ", split at " << split << ": " << got.reason;
            ASSERT_EQ(got.line, expected.line) << c.name << ", split at " << split;
            ASSERT_EQ(got.column, expected.column) << c.name << ", split at " << split;
            ASSERT_EQ(got.reason, expected.reason) << c.name << ", split at " << split;
        }
    }
}

// A text big enough to be checked in two parts on its own: a fault in either half is found at
// its place.
TEST(XmlTextCheckTest, BigTextsAreCheckedWhole) {
    std::string post =
        "<post id=\"1\" type=\"photo\"><photo-caption>caf\xC3\xA9 &amp; tea</photo-caption></post>\n";
    std::string body;
    while (body.size() < (size_t{12} << 20))
        body += post;
    std::string text = "<tumblr><posts>\n" + body + "</posts></tumblr>\n";
    EXPECT_TRUE(OnePart(text).ok);

    for (size_t at : {text.size() / 4, text.size() * 3 / 4}) {
        std::string broken = text;
        broken.replace(broken.find("&amp;", at), 5, "&nbsp;");
        Answer answer = OnePart(broken);
        EXPECT_FALSE(answer.ok);
        // The fault's line, and its column in characters: the two bytes of the e-acute before it
        // are one character.
        const size_t fault = broken.find("&nbsp;");
        const size_t lineStart = broken.rfind('\n', fault) + 1;
        EXPECT_EQ(answer.line,
                  1 + std::count(broken.begin(), broken.begin() + static_cast<ptrdiff_t>(fault), '\n'));
        EXPECT_EQ(answer.column, static_cast<int64_t>(fault - lineStart));
        EXPECT_EQ(answer.reason, "Reference to undeclared entity &nbsp;");
    }
    EXPECT_EQ(OnePart(text + "tail").reason, "Text after the root element");
}
