#include "tests/support/test_support.h"

#include "engine/generate_post.h"

#include <cmark.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace ql {
namespace {

using namespace test;

// The Markdown a method writes, read by a real Markdown library (cmark, CommonMark), must point
// to what its HTML markup points to: the same pictures and links, in the same order.

std::string MarkdownToHtml(const std::string& markdown) {
    char* html = cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT);
    std::string text = html ? html : "";
    std::free(html);
    return text;
}

// An address as a browser would read it from an attribute: the references HTML writers use
// decoded, then the percent escapes, so "(" and "%28" compare equal.
std::string Normalised(const std::string& value) {
    std::string decoded = value;
    for (const auto& [reference, character] :
         std::initializer_list<std::pair<std::string, std::string>>{{"&quot;", "\""},
                                                                    {"&lt;", "<"},
                                                                    {"&gt;", ">"},
                                                                    {"&#x27;", "'"},
                                                                    {"&#39;", "'"},
                                                                    {"&amp;", "&"}}) {
        for (size_t at; (at = decoded.find(reference)) != std::string::npos;)
            decoded.replace(at, reference.size(), character);
    }
    std::string address;
    for (size_t k = 0; k < decoded.size(); ++k) {
        if (decoded[k] == '%' && k + 2 < decoded.size() &&
            std::isxdigit(static_cast<unsigned char>(decoded[k + 1])) &&
            std::isxdigit(static_cast<unsigned char>(decoded[k + 2]))) {
            address += static_cast<char>(std::stoi(decoded.substr(k + 1, 2), nullptr, 16));
            k += 2;
        } else {
            address += decoded[k];
        }
    }
    return address;
}

// "img SRC" and "a HREF" values in document order, whatever the letter case of the tags.
std::vector<std::string> Targets(const std::string& html) {
    static const std::regex target(R"re(<(a|img)\s[^>]*?(href|src)="([^"]*)")re", std::regex::icase);
    std::vector<std::string> targets;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), target); it != std::sregex_iterator();
         ++it) {
        std::string tag = (*it)[1].str();
        targets.push_back((tag == "a" || tag == "A" ? "a " : "img ") + Normalised((*it)[3].str()));
    }
    return targets;
}

class MarkdownRenderTest : public ::testing::Test {
  protected:
    std::string Generate(const std::string& path, int32_t method, int32_t format) {
        GenerationResult result = GeneratePost(Request(method, path, "", SettingsFor(format, 0, "More")));
        EXPECT_TRUE(result.Ok()) << MessageTexts(result);
        return result.Ok() ? result.Value().text : std::string();
    }

    // Each Markdown method's targets against those of an HTML method over path.
    void ExpectSameTargets(const std::string& path) {
        const std::pair<int32_t, int32_t> methods[] = {
            {0, 0},   {1, 1},   {4, 4},   {7, 7},   {9, 9},   {13, 13},
            {16, 16}, {17, 17}, {19, 19}, {18, 17}, {20, 19}, // a plain list's autolinks: the links of its
                                                              // list
        };
        for (const auto& [markdownMethod, htmlMethod] : methods) {
            SCOPED_TRACE("method " + std::to_string(markdownMethod) + " in " + path);
            const std::string rendered =
                MarkdownToHtml(Generate(path, markdownMethod, post_format::Markdown));
            std::vector<std::string> fromHtml = Targets(Generate(path, htmlMethod, post_format::HtmlMarkup));
            EXPECT_FALSE(fromHtml.empty());
            if (markdownMethod != htmlMethod) // a plain list writes an empty address as an empty line
                std::erase(fromHtml, "a ");
            EXPECT_EQ(Targets(rendered), fromHtml);
            // Nothing of the post became raw HTML (cmark's safe mode leaves this mark in its place).
            EXPECT_EQ(rendered.find("raw HTML omitted"), std::string::npos) << rendered;
        }
    }

    TempDir dir_;
};

TEST_F(MarkdownRenderTest, RealBackupsPointWhereTheirHtmlPoints) {
    for (const char* name : {"blog-a-mixed.xml", "blog-d-photos.xml"})
        ExpectSameTargets(TestDataDir() + "/real/" + name);
}

// Addresses and a caption made to break out of their places.
TEST_F(MarkdownRenderTest, HostileAddressesAndCaptionsStayInTheirPlaces) {
    const std::string path = dir_.File("hostile.xml");
    WriteFile(
        path,
        ReadResponseXml({
            {.url = "http://b/1",
             .urlWithSlug = "http://b/1/a)](http://evil/x)",
             .caption = "*_[]()&amp;lt;b&amp;gt;#!\\ [x](http://evil/) &amp;lt;img src=y&amp;gt;",
             .pictures = {Pic("http://m/a b(1).jpg", "500", "http://m/a_500.jpg?x=&lt;y&gt;&amp;copy;")}},
            {.url = "http://b/2",
             .urlWithSlug = "http://b/2/`code`*em*",
             .caption = "1. two\n# three",
             .pictures = {Pic("http://m/c\\d\".jpg", "250", "http://m/c_250 \t.jpg"),
                          Pic("https://m/_e_ *f* ~g~.jpg", "250", "https://m/e_250.jpg")}},
        }));
    ExpectSameTargets(path);
    // The caption shows as written: its text, not its tags (here the angle brackets are text).
    const std::string rendered = MarkdownToHtml(Generate(path, 1, post_format::Markdown));
    EXPECT_NE(rendered.find(">*_[]()&lt;b&gt;#!\\ [x](http://evil/) &lt;img src=y&gt;</a>"),
              std::string::npos)
        << rendered;
    EXPECT_NE(rendered.find(">1. two</a>"), std::string::npos) << rendered;
}

} // namespace
} // namespace ql
