// BB code and Live Journal markup turned into HTML for the rendered view: what the program writes
// comes out as the forum shows it, and nothing in a post's text becomes markup of its own.

#include "ui/preview/bbcode_to_html.h"
#include "ui/preview/live_journal_to_html.h"

#include <gtest/gtest.h>

#include <string>

namespace ql::preview {
namespace {

// Runs tables of named cases through the two converters, BbCodeToHtml and LiveJournalToHtml, and
// compares each result with the expected HTML as a whole string, so a stray blank or a missing
// line break fails too. One struct serves both tables; a fixture class for each converter keeps
// their cases in separate suites. A case's name travels with it, into the test's own name and into
// failure messages. The last test builds its post in a loop instead and counts tags in the result.
struct Case {
    const char* name;
    std::string post;
    std::string html;
};

// GoogleTest finds this overload through the namespace of Case, so it has to stay beside the
// struct. Without it a failure would show the parameter as raw bytes instead of its name.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class BbCodeTest : public ::testing::TestWithParam<Case> {};

TEST_P(BbCodeTest, BecomesTheHtmlTheForumShows) {
    EXPECT_EQ(BbCodeToHtml(GetParam().post), GetParam().html);
}

// Posts carry \r\n line ends and the HTML is expected to carry <br>\n. The closing rules show best
// in "[b][i]x[/b]y[/i]": [/b] closes the inner i first and then b, so the later [/i] has nothing
// open and stays as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, BbCodeTest,
    ::testing::Values(
        Case{"linked picture", "[URL=http://a.example/p][IMG]https://m.example/1.jpg[/IMG][/URL]\r\n",
             "<a href=\"http://a.example/p\"><img src=\"https://m.example/1.jpg\"></a><br>\n"},
        Case{"bare link shows its address", "[url]http://a.example/?x=1&y=2[/url]",
             "<a href=\"http://a.example/?x=1&amp;y=2\">http://a.example/?x=1&amp;y=2</a>"},
        Case{"bold italic underline in any case", "[B]b[/b][i]i[/I][u]u[/u]", "<b>b</b><i>i</i><u>u</u>"},
        Case{"cut with and without a label", "[MORE=Look]x[/MORE][MORE]y[/MORE]",
             "<div style=\"margin-left: 16px\"><p><i>Look &#9662;</i></p>x</div>"
             "<div style=\"margin-left: 16px\"><p><i>Read more &#9662;</i></p>y</div>"},
        Case{"the left-aligned division", "<div align=\"left\">a\r\nb</div>",
             "<div align=\"left\">a<br>\nb</div>"},
        Case{"markup in the text is text", "<script>alert('x')</script> & <b>",
             "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &lt;b&gt;"},
        Case{"a link that is not http stays text", "[URL=javascript:alert(1)]click[/URL]",
             "<span>click</span>"},
        Case{"a picture that is not http stays text", "[IMG]file:///etc/passwd[/IMG]",
             "[IMG]file:///etc/passwd[/IMG]"},
        Case{"an address cannot leave its attribute", "[IMG]http://m.example/\"onerror=\"x[/IMG]",
             "<img src=\"http://m.example/&quot;onerror=&quot;x\">"},
        Case{"a label cannot become markup", "[MORE=<i>x</i>]y[/MORE]",
             "<div style=\"margin-left: 16px\"><p><i>&lt;i&gt;x&lt;/i&gt; &#9662;</i></p>y</div>"},
        Case{"a close without an open is text", "a[/b][/URL]</div>", "a[/b][/URL]&lt;/div&gt;"},
        Case{"what is open at the end is closed", "[b][URL=http://a.example/]x",
             "<b><a href=\"http://a.example/\">x</a></b>"},
        Case{"a close shuts what is open inside it", "[b][i]x[/b]y[/i]", "<b><i>x</i></b>y[/i]"},
        Case{"unknown tags and an unclosed picture are text", "[quote]q[/quote][IMG]http://m.example/1",
             "[quote]q[/quote][IMG]http://m.example/1"}),
    [](const auto& info) {
        // The name is copied because GoogleTest takes only letters, digits and underscores here,
        // and the literal itself can't be edited. "bold italic underline in any case" becomes
        // "bold_italic_underline_in_any_case".
        std::string name = info.param.name;
        // The cast below matters where char is signed: std::isalnum is undefined for negative
        // values other than EOF.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        // Names must still differ within a suite after the replacement. Two that differ only in
        // punctuation would become the same, and GoogleTest refuses duplicates.
        return name;
    });

// A type of its own gives a suite of its own, so names such as "linked picture" can appear in both
// tables without clashing.
class LiveJournalTest : public ::testing::TestWithParam<Case> {};

TEST_P(LiveJournalTest, BecomesTheHtmlTheForumShows) {
    EXPECT_EQ(LiveJournalToHtml(GetParam().post), GetParam().html);
}

// Attribute values are decoded once and escaped once on the way out: &amp; in a cut's label comes
// back as &amp;, not as &amp;amp;. A refused picture address leaves "[picture]" here, where the BB
// code table expects the original text.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveJournalTest,
    ::testing::Values(
        Case{"linked picture",
             "<a href=\"http://a.example/p\"><img src=\"http://m.example/1.jpg\" border=\"0\"></a>\r\n",
             "<a href=\"http://a.example/p\"><img src=\"http://m.example/1.jpg\"></a><br>\n"},
        Case{"cut with a label, its entities read once",
             "<lj-cut text=\"Tom &amp; &quot;Jerry&quot;\">x</lj-cut><lj-cut>y</lj-cut>",
             "<div style=\"margin-left: 16px\"><p><i>Tom &amp; &quot;Jerry&quot; &#9662;</i></p>x</div>"
             "<div style=\"margin-left: 16px\"><p><i>Read more &#9662;</i></p>y</div>"},
        Case{"the left-aligned division", "<div align=\"left\">a</div>", "<div align=\"left\">a</div>"},
        Case{"attributes we do not take are dropped", "<a href=\"http://a.example/\" onclick=\"x()\">t</a>",
             "<a href=\"http://a.example/\">t</a>"},
        Case{"tags we do not take are text", "<script>alert(1)</script><iframe src=\"http://x/\">",
             "&lt;script&gt;alert(1)&lt;/script&gt;&lt;iframe src=&quot;http://x/&quot;&gt;"},
        Case{"a link that is not http gives none",
             "<a href=\"javascript:x\">t</a><img src=\"file:///etc/passwd\">", "<span>t</span>[picture]"},
        Case{"an address cannot leave its attribute", "<img src=\"http://m.example/&quot;&gt;&lt;b&gt;\">",
             "<img src=\"http://m.example/&quot;&gt;&lt;b&gt;\">"},
        Case{"references kept, a bare ampersand escaped", "caf&eacute; &#233; &#x41; R&D &;",
             "caf&eacute; &#233; &#x41; R&amp;D &amp;;"},
        Case{"a broken tag is text", "<a href=\"http://a.example/>t",
             "&lt;a href=&quot;http://a.example/&gt;t"},
        Case{"simple styles and line breaks", "<B>b</B><em>e</em><br/>", "<b>b</b><i>e</i><br>\n"}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Nesting stops at a fixed depth: the rest of the tags are text, and every element is closed.
TEST(MarkupHtmlTest, DeepNestingStopsAndEverythingIsClosed) {
    // The post holds 1000 opening tags and no closing one, so every </b> counted below was added
    // by the converter.
    std::string post;
    for (int k = 0; k < 1000; ++k)
        post += "[b]";
    const std::string html = BbCodeToHtml(post);
    size_t opened = 0;
    size_t closed = 0;
    // Stepping on by one character can't count a tag twice, and "<b>" never matches inside "</b>",
    // so the two counts stay independent.
    for (size_t at = html.find("<b>"); at != std::string::npos; at = html.find("<b>", at + 1))
        ++opened;
    for (size_t at = html.find("</b>"); at != std::string::npos; at = html.find("</b>", at + 1))
        ++closed;
    // 64 is the depth limit expected of the converter; a change of the limit there has to be
    // matched in both counts.
    EXPECT_EQ(opened, 64u);
    EXPECT_EQ(closed, 64u);
    // The other 936 tags must survive as text, not vanish; two side by side are enough to show it.
    EXPECT_NE(html.find("[b][b]"), std::string::npos);
}

} // namespace
} // namespace ql::preview
