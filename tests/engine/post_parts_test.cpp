// A post split into parts that fit a forum: every method in every markup, at small limits of both
// kinds. Each part must be whole markup on its own (HTML through libxml2's HTML parser, and tags
// balanced in every format), the parts together must hold the unsplit post's pictures in order,
// and a part as large as the whole post must be the unsplit post byte for byte.

#include "tests/support/test_support.h"

#include "engine/generate_post.h"
#include "engine/method_catalogue.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <cctype>
#include <regex>
#include <string>
#include <vector>

namespace ql {
namespace {

using namespace test;

// Code points of UTF-8 text, counted here as a forum counts characters.
size_t Characters(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// Whether every tag opened in text is closed in it, in order: [TAG...] ... [/TAG] and
// <tag ...> ... </tag>, names compared without case; <img>, <br> and a tag ended by "/>" stand
// alone. The first fault, or "".
std::string TagFault(const std::string& text) {
    std::vector<std::string> open;
    for (size_t i = 0; i < text.size(); ++i) {
        const char bracket = text[i];
        if (bracket != '[' && bracket != '<')
            continue;
        const size_t end = text.find(bracket == '[' ? ']' : '>', i);
        if (end == std::string::npos)
            return "a tag cut short at " + std::to_string(i);
        std::string tag = text.substr(i + 1, end - i - 1);
        const bool closing = !tag.empty() && tag[0] == '/';
        std::string name;
        for (char c : tag.substr(closing ? 1 : 0)) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
                break;
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (name.empty())
            return "no tag name at " + std::to_string(i);
        const std::string kind = std::string(1, bracket) + name;
        i = end;
        if (closing) {
            if (open.empty() || open.back() != kind)
                return "</" + name + "> closes " + (open.empty() ? "nothing" : open.back());
            open.pop_back();
        } else if (!(bracket == '<' && (name == "img" || name == "br" || tag.ends_with("/")))) {
            open.push_back(kind);
        }
    }
    return open.empty() ? "" : open.back() + " is not closed";
}

// What libxml2's HTML parser finds wrong in an HTML fragment: its errors, one a line.
std::string HtmlErrors(const std::string& html) {
    std::string errors;
    htmlParserCtxtPtr context = htmlNewParserCtxt();
    xmlSetStructuredErrorFunc(&errors, [](void* out, xmlErrorPtr error) {
        *static_cast<std::string*>(out) += error->message ? error->message : "?";
    });
    htmlDocPtr document = htmlCtxtReadMemory(context, html.data(), static_cast<int>(html.size()), nullptr,
                                             "UTF-8", HTML_PARSE_NONET);
    if (!document)
        errors += "no document\n";
    xmlFreeDoc(document);
    htmlFreeParserCtxt(context);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    return errors;
}

// Every address the text holds, in order: the pictures and the links to posts.
std::vector<std::string> Addresses(const std::string& text) {
    static const std::regex address("http://[a-z]/[^\"\\[\\]<> \r\n]*");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), address); it != std::sregex_iterator();
         ++it)
        found.push_back(it->str());
    return found;
}

// Photo posts with a photoset, a caption in Cyrillic (two bytes a character) and pictures at
// every width a method names.
std::vector<TestPost> Fixture() {
    std::vector<TestPost> posts;
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        TestPost post{.url = "http://b/" + n, .urlWithSlug = "http://b/" + n + "/slug"};
        if (i % 2 == 0)
            post.caption = "Кошка номер " + n;
        for (int p = 0; p < (i == 2 ? 3 : 1); ++p) {
            const std::string stem = "http://m/" + n + "_" + std::to_string(p);
            Picture picture;
            for (const char* width : {"1280", "500", "250", "75"})
                picture.urls.emplace_back(width, stem + "_" + width + ".jpg");
            post.pictures.push_back(picture);
        }
        posts.push_back(std::move(post));
    }
    return posts;
}

struct Limit {
    int32_t kind;
    int32_t limit;
};

class PostPartsTest : public ::testing::Test {
  protected:
    GenerationResult Generate(int32_t method, int32_t format, Limit limit) {
        GenerationSettings settings = SettingsFor(format, line_breaks::BR, "More");
        settings.SplitPost = limit.kind;
        settings.SplitLimit = limit.limit;
        GenerationResult result = GeneratePost(Request(method, path_, "", settings));
        EXPECT_TRUE(result.Ok()) << MessageTexts(result);
        return result;
    }

    TempDir dir_;
    std::string path_ = [this] {
        std::string path = dir_.File("posts.xml");
        WriteFile(path, ReadResponseXml(Fixture()));
        return path;
    }();
};

TEST_F(PostPartsTest, EveryMethodInEveryMarkupSplitsIntoWholePartsWithThePicturesInOrder) {
    const Limit limits[] = {
        {split_post::Pictures, 1},     {split_post::Pictures, 2},         {split_post::Characters, 150},
        {split_post::Characters, 400}, {split_post::Characters, 1000000}, {split_post::Pictures, 1000000},
    };
    const auto methods = static_cast<int32_t>(MethodCatalogue().size());
    for (int32_t method = 0; method < methods; ++method) {
        const bool ruby = MethodCatalogue()[static_cast<size_t>(method)].generator == GeneratorKind::RubyHash;
        for (int32_t format = post_format::BBCode; format <= post_format::LiveJournal; ++format) {
            const GenerationResult whole = Generate(method, format, {split_post::None, 0});
            ASSERT_TRUE(whole.Ok());
            const std::string& unsplit = whole.Value().text;
            for (const Limit& limit : limits) {
                SCOPED_TRACE("method " + std::to_string(method) + ", format " + std::to_string(format) +
                             ", split " + std::to_string(limit.kind) + " by " + std::to_string(limit.limit));
                const GenerationResult split = Generate(method, format, limit);
                ASSERT_TRUE(split.Ok());
                const std::vector<PostPart>& parts = split.Value().parts;
                ASSERT_FALSE(parts.empty());
                EXPECT_EQ(split.Value().text, "");
                EXPECT_EQ(split.Value().itemCount, whole.Value().itemCount);

                std::vector<std::string> together;
                int32_t pictures = 0;
                bool oversized = false;
                for (const PostPart& part : parts) {
                    SCOPED_TRACE(part.text);
                    EXPECT_GT(part.pictureCount, 0);
                    EXPECT_GT(part.itemCount, 0);
                    pictures += part.pictureCount;
                    if (limit.kind == split_post::Pictures)
                        EXPECT_LE(part.pictureCount, limit.limit);
                    else if (Characters(part.text) > static_cast<size_t>(limit.limit)) {
                        EXPECT_EQ(part.pictureCount, 1); // only a unit too long on its own
                        oversized = true;
                    }
                    if (ruby) {
                        EXPECT_TRUE(part.text.starts_with("#!/usr/bin/ruby\r\n"));
                        EXPECT_TRUE(part.text.ends_with("\r\n]"));
                    } else {
                        EXPECT_EQ(TagFault(part.text), "");
                        if (format == post_format::HtmlMarkup || format == post_format::XhtmlMarkup)
                            EXPECT_EQ(HtmlErrors(part.text), "");
                    }
                    for (std::string& address : Addresses(part.text))
                        together.push_back(std::move(address));
                }
                EXPECT_EQ(together, Addresses(unsplit));
                EXPECT_EQ(oversized, !split.Value().notes.empty());
                if (limit.limit == 1000000) {
                    ASSERT_EQ(parts.size(), 1u);
                    EXPECT_EQ(parts[0].text, unsplit);
                    EXPECT_EQ(parts[0].pictureCount, pictures);
                }
            }
        }
    }
}

constexpr int32_t kDirectLinks = 17;
constexpr int32_t kDirectLinksPlain = 18;
constexpr int32_t kLinksToPostsPlain = 20;

// A part may be exactly as long as the limit, in characters after its trim: two addresses of 20
// characters (Cyrillic ones of two bytes each) and the CR LF between them make 42.
TEST_F(PostPartsTest, ACharacterLimitCountsCodePointsOfTheTrimmedPart) {
    const std::string a = "http://m/жжжжжжж.jpg";
    const std::string b = "http://m/ддддддд.jpg";
    ASSERT_EQ(Characters(a), 20u);
    WriteFile(path_, ReadResponseXml({{.pictures = {Pic(a)}}, {.pictures = {Pic(b)}}}));
    const GenerationResult fits =
        Generate(kDirectLinksPlain, post_format::BBCode, {split_post::Characters, 42});
    ASSERT_EQ(fits.Value().parts.size(), 1u);
    EXPECT_EQ(fits.Value().parts[0].text, b + "\r\n" + a);

    const GenerationResult cut =
        Generate(kDirectLinksPlain, post_format::BBCode, {split_post::Characters, 41});
    ASSERT_EQ(cut.Value().parts.size(), 2u);
    EXPECT_EQ(cut.Value().parts[0].text, b);
    EXPECT_EQ(cut.Value().parts[1].text, a);
    EXPECT_TRUE(cut.Value().notes.empty());
}

TEST_F(PostPartsTest, APictureLongerThanTheLimitMakesAPartOfItsOwnWithANote) {
    const std::string longAddress = "http://m/" + std::string(300, 'x') + ".jpg";
    WriteFile(path_, ReadResponseXml({{.pictures = {Pic("http://m/1.jpg")}},
                                      {.pictures = {Pic(longAddress), Pic("http://m/2.jpg")}},
                                      {.pictures = {Pic("http://m/3.jpg")}}}));
    const GenerationResult result =
        Generate(kDirectLinks, post_format::BBCode, {split_post::Characters, 200});
    const std::vector<PostPart>& parts = result.Value().parts;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].text, "[URL=http://m/3.jpg]http://m/3.jpg[/URL]");
    EXPECT_EQ(parts[1].text, "[URL=" + longAddress + "]" + longAddress + "[/URL]");
    EXPECT_EQ(parts[2].text,
              "[URL=http://m/2.jpg]http://m/2.jpg[/URL]\r\n[URL=http://m/1.jpg]http://m/1.jpg[/URL]");
    // The photoset's post is in the last two parts; the count of each part says so.
    EXPECT_EQ(parts[1].itemCount, 1);
    EXPECT_EQ(parts[2].itemCount, 2);
    EXPECT_EQ(MessageTexts(result),
              "1 picture is longer than the split limit of 200 characters: it makes a part of its own.\n");
}

TEST_F(PostPartsTest, APostLevelMethodCutsBetweenPostsAndCountsTheirLinks) {
    WriteFile(path_, ReadResponseXml(
                         {{.url = "http://b/1", .pictures = {Pic("http://m/1.jpg")}},
                          {.url = "http://b/2", .pictures = {Pic("http://m/2.jpg"), Pic("http://m/3.jpg")}},
                          {.url = "http://b/3", .pictures = {Pic("http://m/4.jpg")}}}));
    GenerationSettings settings = SettingsFor(post_format::BBCode);
    settings.LinkToPostFormat = link_to_post_format::NoSlug;
    settings.SplitPost = split_post::Pictures;
    settings.SplitLimit = 2;
    const GenerationResult result = GeneratePost(Request(kLinksToPostsPlain, path_, "", settings));
    ASSERT_TRUE(result.Ok()) << MessageTexts(result);
    const std::vector<PostPart>& parts = result.Value().parts;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].text, "http://b/3\r\nhttp://b/2");
    EXPECT_EQ(parts[1].text, "http://b/1");
    EXPECT_EQ(parts[0].pictureCount, 2);
    EXPECT_EQ(parts[0].itemCount, 2);
}

} // namespace
} // namespace ql
