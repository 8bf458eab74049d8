// Generations with the user's own template: the same bytes as the built-in methods it copies,
// numbers that run on across the two halves of a big backup, the largest size, and templates or
// files that cannot be used.

#include "tests/support/test_support.h"

#include "engine/generate_post.h"
#include "engine/largest_picture.h"

#include "services/xml/xml_text.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ql {
namespace {

using namespace test;

// A request for the template at templatePath over file; the method is a valid one, as always.
GenerationRequest TemplateRequest(const std::string& file, const std::string& templatePath,
                                  const std::string& search = "") {
    GenerationSettings settings = SettingsFor(post_format::Template);
    settings.PostTemplateFile = templatePath;
    return Request(0, file, search, settings);
}

// The real backups; withEqualSizes: also those where some picture's 500-pixel address is its
// 1280-pixel one, which the galleries show unlinked and a template, having no condition, links.
std::vector<std::string> Fixtures(bool withEqualSizes = true) {
    std::vector<std::string> files;
    for (const char* name : {"real/blog-c-mixed.xml", "real/blog-d-photos.xml", "real/blog-e-mixed.xml",
                             "v2/peacecorps-2016-response.json", "v2/tumblr-backup-photo-reblog.json"})
        files.push_back(TestDataDir() + "/" + name);
    if (withEqualSizes)
        for (const char* name : {"real/blog-a-mixed.xml", "v2/staff-2012-response.json"})
            files.push_back(TestDataDir() + "/" + name);
    return files;
}

// Where two long texts part (EXPECT_EQ would print them whole).
std::string Difference(const std::string& got, const std::string& expected) {
    const auto at = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
    const auto offset = static_cast<size_t>(at.first - expected.begin());
    return "got " + std::to_string(got.size()) + " bytes, expected " + std::to_string(expected.size()) +
           "; they part at " + std::to_string(offset) + ": \"" + got.substr(offset, 80) + "\" for \"" +
           expected.substr(offset, 80) + "\"";
}

class TemplateGenerationTest : public ::testing::Test {
  protected:
    std::string Template(const std::string& text) {
        const std::string path = dir_.File("t" + std::to_string(++count_) + ".template");
        WriteFile(path, text);
        return path;
    }

    TempDir dir_;
    int count_ = 0;
};

// Templates that copy built-in methods of different shapes, byte for byte, over the real backups:
// a line per picture, a line per post, a gallery in a cut, and the single line gallery with the
// space after its last picture kept.
TEST_F(TemplateGenerationTest, TemplatesGiveTheBytesOfTheMethodsTheyCopy) {
    struct Case {
        int32_t method;
        int32_t format;
        std::string templatePath;
        bool overEqualSizes = true;
    };
    const Case cases[] = {
        {17, post_format::BBCode, Template("@markup bbcode\n@picture\n[URL={url-1280}]{url-1280}[/URL]\n\n")},
        {17, post_format::HtmlMarkup,
         Template("@markup html\n@picture\n<A HREF=\"{url-1280}\">{url-1280}</A><BR>\n\n")},
        {19, post_format::BBCode,
         Template("@markup bbcode\n@post\n[URL={post-url-with-slug}]{post-url-with-slug}[/URL]\n\n")},
        {19, post_format::HtmlMarkup,
         Template("@markup html\n@post\n<A HREF=\"{post-url-with-slug}\">{post-url-with-slug}</A><BR>\n\n")},
        {13, post_format::BBCode,
         Template(
             "@markup bbcode\n@before\n[MORE]\n@picture\n[URL={url-1280}][IMG]{url-500}[/IMG][/URL]\n\n\n"
             "@after\n[/MORE]\n"),
         false},
        {13, post_format::HtmlMarkup,
         Template("@markup html\r\n@picture\r\n<A HREF=\"{url-1280}\"><IMG "
                  "SRC=\"{url-500}\"></A><BR>\r\n<BR>\r\n\r\n"),
         false},
        {3, post_format::BBCode,
         std::string(QUIVERLEAF_SOURCE_DIR) + "/docs/examples/templates/single-line-gallery-250.template"},
        {3, post_format::HtmlMarkup,
         Template(
             "@markup html\n@ends keep\n@picture\n<A HREF=\"{url-1280}\"><IMG SRC=\"{url-250}\"></A> \n")},
    };
    for (const Case& c : cases) {
        for (const std::string& file : Fixtures(c.overEqualSizes)) {
            SCOPED_TRACE("method " + std::to_string(c.method) + ", format " + std::to_string(c.format) +
                         ", " + file);
            GenerationResult method = GeneratePost(Request(c.method, file, "", SettingsFor(c.format)));
            GenerationResult templated = GeneratePost(TemplateRequest(file, c.templatePath));
            ASSERT_TRUE(method.Ok()) << MessageTexts(method);
            ASSERT_TRUE(templated.Ok()) << MessageTexts(templated);
            EXPECT_TRUE(templated.Value().text == method.Value().text)
                << Difference(templated.Value().text, method.Value().text);
            EXPECT_EQ(templated.Value().itemCount, method.Value().itemCount);
        }
    }
}

TEST_F(TemplateGenerationTest, ValuesAreEscapedForTheDeclaredMarkup) {
    const std::string backup = dir_.File("b.xml");
    WriteFile(backup,
              ReadResponseXml({{.url = "http://b/1&quot;&gt;&lt;script&gt;",
                                .urlWithSlug = "http://b/1/[b]",
                                .caption = "&lt;p&gt;Tom &amp;amp; [b]Jerry[/b]&lt;/p&gt;",
                                .tags = {"a*b", "c"},
                                .pictures = {Pic("http://m/1_1280.jpg", "500", "http://m/1 (2).jpg")}}}));
    struct Case {
        std::string markup, expected;
    };
    const Case cases[] = {
        {"html", "http://b/1&quot;&gt;&lt;script&gt; http://b/1/[b] http://m/1 (2).jpg Tom &amp; "
                 "[b]Jerry[/b] a*b, c"},
        {"bbcode", "http://b/1\"><script> http://b/1/%5Bb%5D http://m/1 (2).jpg Tom & [\xE2\x81\xA0"
                   "b]Jerry[\xE2\x81\xA0/b] a*b, c"},
        {"markdown", "http://b/1%22%3E%3Cscript%3E http://b/1/%5Bb%5D http://m/1%20%282%29.jpg Tom \\& "
                     "\\[b\\]Jerry\\[/b\\] "
                     "a\\*b, c"},
        {"plain", "http://b/1\"><script> http://b/1/[b] http://m/1 (2).jpg Tom & [b]Jerry[/b] a*b, c"},
    };
    for (const Case& c : cases) {
        GenerationResult result = GeneratePost(TemplateRequest(
            backup, Template("@markup " + c.markup +
                             "\n@picture\n{post-url} {post-url-with-slug} {url-500} {caption} {tags}")));
        ASSERT_TRUE(result.Ok()) << MessageTexts(result);
        EXPECT_EQ(result.Value().text, c.expected) << c.markup;
    }
}

TEST_F(TemplateGenerationTest, TheLargestSizeIsThePhotoUrlWithTheLargestWidth) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<p><photo-url max-width='500'>five</photo-url>"
                                     "<photo-url max-width='wide'>word</photo-url>"
                                     "<photo-url max-width='2048'>first 2048</photo-url>"
                                     "<photo-url max-width='1280'>twelve</photo-url>"
                                     "<photo-url max-width='2048'>second 2048</photo-url></p>"
                                     "<q><photo-url>no width</photo-url></q>"));
    std::string scratch;
    EXPECT_EQ(NodeTextView(LargestPictureUrl(XmlNode(pugi::xpath_node(document.child("p")))), scratch),
              "first 2048");
    EXPECT_TRUE(LargestPictureUrl(XmlNode(pugi::xpath_node(document.child("q")))).IsNull());

    // In a v1 backup, the 1280-pixel picture.
    const std::string backup = dir_.File("b.xml");
    WriteFile(backup,
              ReadResponseXml(
                  {{.url = "u", .pictures = {Pic("http://m/1_1280.jpg", "500", "http://m/1_500.jpg")}}}));
    GenerationResult result =
        GeneratePost(TemplateRequest(backup, Template("@markup plain\n@picture\n{url-largest}")));
    ASSERT_TRUE(result.Ok()) << MessageTexts(result);
    EXPECT_EQ(result.Value().text, "http://m/1_1280.jpg");
}

TEST_F(TemplateGenerationTest, FilesThatCannotBeUsedAreRefusedBeforeTheBackupIsRead) {
    const std::string backup = TestDataDir() + "/real/blog-a-mixed.xml";
    const std::string big = Template("@markup plain\n@picture\n" + std::string(64 * 1024, 'x'));
    const std::string fifo = dir_.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {"", "No template file is chosen."},
        {dir_.File("missing"), "Can't read " + dir_.File("missing") + ": No such file or directory."},
        {dir_.Path(), dir_.Path() + " is not a file."},
        {fifo, fifo + " is not a file."}, // never waited on
        {big, "The template " + big + " is larger than 64 KiB."},
        {Template("@markup html\n@picture\n<a href=\"x\">{foo}</a>\n"),
         "Line 3, column 13: there is no placeholder {foo}."},
    };
    for (const Case& c : cases) {
        GenerationResult result = GeneratePost(TemplateRequest(backup, c.path));
        ASSERT_FALSE(result.Ok()) << c.path;
        EXPECT_EQ(result.ErrorText(), "Can't use the template.\r\n\r\n" + c.message);
    }
    // The template is checked first: a backup that does not exist is not what is reported.
    GenerationResult both = GeneratePost(TemplateRequest(dir_.File("no backup"), ""));
    EXPECT_EQ(both.ErrorText(), "Can't use the template.\r\n\r\nNo template file is chosen.");
    // The method index is still checked as for every generation.
    GenerationRequest badMethod = TemplateRequest(backup, Template("@markup plain\n@picture\nx"));
    badMethod.methodIndex = 27;
    EXPECT_EQ(GeneratePost(badMethod).ErrorText(), "Something nasty happens! Method is not defined!");
}

// Pictures the user left out are left out of a template's posts too, and a split by pictures
// counts a template's post as the pictures it writes.
TEST_F(TemplateGenerationTest, LeftOutPicturesAndSplitsCountTheTemplatesPictures) {
    const std::string backup = dir_.File("posts.xml");
    WriteFile(backup, ReadResponseXml({{.url = "http://b/a", .pictures = {Pic("a1"), Pic("a2"), Pic("a3")}},
                                       {.url = "http://b/b", .pictures = {Pic("b1")}}}));
    const std::string layout = Template("@markup plain\n@post\n{pictures};\n\n@picture\n{url-1280}\n"
                                        "@between\n,\n");
    GenerationRequest request = TemplateRequest(backup, layout);
    request.leftOut.pictures = {{0, 1}};
    GenerationResult result = GeneratePost(request);
    ASSERT_TRUE(result.Ok()) << MessageTexts(result);
    EXPECT_EQ(result.Value().text, "b1;\r\na1,a3;");
    EXPECT_EQ(result.Value().templateMarkup, -1) << "plain text";
    const GenerationResult inHtml =
        GeneratePost(TemplateRequest(backup, Template("@markup html\n@picture\n{url-1280}\n")));
    ASSERT_TRUE(inHtml.Ok()) << MessageTexts(inHtml);
    EXPECT_EQ(inHtml.Value().templateMarkup, post_format::HtmlMarkup) << "what the preview renders it as";

    request.leftOut = {};
    request.settings.SplitPost = split_post::Pictures;
    request.settings.SplitLimit = 3;
    result = GeneratePost(request);
    ASSERT_TRUE(result.Ok()) << MessageTexts(result);
    std::vector<std::pair<std::string, int32_t>> parts;
    for (const PostPart& part : result.Value().parts)
        parts.emplace_back(part.text, part.pictureCount);
    EXPECT_EQ(parts, (std::vector<std::pair<std::string, int32_t>>{{"b1;", 1}, {"a1,a2,a3;", 3}}));
    EXPECT_TRUE(result.Value().notes.empty());
    // A post of more pictures than the limit makes a part of its own, and a note says so.
    request.settings.SplitLimit = 2;
    result = GeneratePost(request);
    ASSERT_TRUE(result.Ok()) << MessageTexts(result);
    ASSERT_EQ(result.Value().parts.size(), 2u);
    ASSERT_EQ(result.Value().notes.size(), 1u);
    EXPECT_EQ(result.Value().notes[0].text,
              "1 post holds more pictures than the split limit of 2: it makes a part of its own.");
    // The place of a picture in its post counts the pictures written.
    request.settings.SplitPost = split_post::None;
    request.leftOut.pictures = {{0, 0}};
    request.settings.PostTemplateFile = Template("@markup plain\n@picture\n{picture-in-post}\n@between\n,\n");
    result = GeneratePost(request);
    ASSERT_TRUE(result.Ok()) << MessageTexts(result);
    EXPECT_EQ(result.Value().text, "11,2");
}

} // namespace
} // namespace ql
