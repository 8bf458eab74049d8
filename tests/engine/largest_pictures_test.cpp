#include "tests/support/test_support.h"

#include "engine/generate_post.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

using namespace test;

// Legacy photos: original_size wider than alt_sizes; an alt_sizes entry wider than
// original_size; original_size alone at 1280. Then an NPF post: its widest media entry not
// first, with an alt text; media without widths (the first counts).
const char* kPosts = R"([
 {"id":21,"type":"photo","post_url":"https://b.tumblr.com/post/21","timestamp":3,"photos":[
  {"alt_sizes":[{"url":"http://m/a_1280.jpg","width":1280},{"url":"http://m/a_500.jpg","width":500}],
   "original_size":{"url":"http://m/a_2048.jpg","width":2048}},
  {"alt_sizes":[{"url":"http://m/b_3000.jpg","width":3000},{"url":"http://m/b_500.jpg","width":500}],
   "original_size":{"url":"http://m/b_2000.jpg","width":2000}},
  {"original_size":{"url":"http://m/c_1280.jpg","width":1280}}]},
 {"id":20,"post_url":"https://b.tumblr.com/post/20","timestamp":2,"content":[
  {"type":"image","alt_text":"A *cat*","media":[{"url":"http://m/d_640.jpg","width":640},
   {"url":"http://m/d_2560.jpg","width":2560},{"url":"http://m/d_1280.jpg","width":1280}]},
  {"type":"image","media":[{"url":"http://m/e_first.jpg"},{"url":"http://m/e_second.jpg"}]}]}])";

class LargestPicturesTest : public ::testing::Test {
  protected:
    std::string Generate(const std::string& path, int32_t method, int32_t format, int32_t pictureSize) {
        GenerationSettings settings = SettingsFor(format, 0, "More");
        settings.PictureSize = pictureSize;
        GenerationResult result = GeneratePost(Request(method, path, "", settings));
        EXPECT_TRUE(result.Ok()) << MessageTexts(result);
        return result.Ok() ? result.Value().text : std::string();
    }
    std::string Json() {
        const std::string path = dir_.File("posts.json");
        WriteFile(path, kPosts);
        return path;
    }

    TempDir dir_;
};

TEST_F(LargestPicturesTest, V2TakesTheWidestSizeOfEachPicture) {
    const std::string json = Json();
    EXPECT_EQ(Generate(json, 18, post_format::BBCode, picture_size::AsNamed),
              "http://m/d_1280.jpg\r\nhttp://m/e_first.jpg\r\n"
              "http://m/a_1280.jpg\r\nhttp://m/b_500.jpg\r\nhttp://m/c_1280.jpg");
    EXPECT_EQ(Generate(json, 18, post_format::BBCode, picture_size::Largest),
              "http://m/d_2560.jpg\r\nhttp://m/e_first.jpg\r\n"
              "http://m/a_2048.jpg\r\nhttp://m/b_3000.jpg\r\nhttp://m/c_1280.jpg");
    EXPECT_EQ(Generate(json, 17, post_format::HtmlMarkup, picture_size::Largest)
                  .rfind("<A HREF=\"http://m/d_2560.jpg\">http://m/d_2560.jpg</A><BR>", 0),
              0U);
    // A gallery's link target takes the widest; its picture stays at 500 pixels.
    const std::string gallery = Generate(json, 13, post_format::BBCode, picture_size::Largest);
    EXPECT_EQ(gallery.rfind("[MORE=More][URL=http://m/d_2560.jpg][IMG]http://m/d_640.jpg[/IMG]", 0), 0U);
    EXPECT_NE(gallery.find("[URL=http://m/a_2048.jpg][IMG]http://m/a_500.jpg[/IMG][/URL]"),
              std::string::npos);
    // What links to the posts does not change.
    for (int32_t method : {16, 24, 7})
        EXPECT_EQ(Generate(json, method, post_format::BBCode, picture_size::Largest),
                  Generate(json, method, post_format::BBCode, picture_size::AsNamed))
            << method;
    EXPECT_NE(Generate(json, 23, post_format::BBCode, picture_size::Largest)
                  .find("\"link\" => \"http://m/b_3000.jpg\""),
              std::string::npos);
}

TEST_F(LargestPicturesTest, V1TakesTheWidestPhotoUrlTheFirstOfEqualOnes) {
    const std::string xml = dir_.File("posts.xml");
    // An old backup whose widest size is 500 pixels, and a picture listing one width twice.
    WriteFile(xml,
              ReadResponseXml({{.url = "http://b/1",
                                .pictures = {Picture{{{"400", "P400"}, {"500", "P500"}, {"75", "P75"}}},
                                             Picture{{{"1280", "Q1"}, {"1280", "Q2"}, {"500", "Q500"}}}}}}));
    EXPECT_EQ(Generate(xml, 18, post_format::BBCode, picture_size::AsNamed), "Q1"); // and an empty line
    EXPECT_EQ(Generate(xml, 18, post_format::BBCode, picture_size::Largest), "P500\r\nQ1");
    // Where the widest is the picture shown, the picture is no longer linked.
    EXPECT_EQ(Generate(xml, 13, post_format::BBCode, picture_size::Largest),
              "[MORE=More][IMG]P500[/IMG]\r\n\r\n[URL=Q1][IMG]Q500[/IMG][/URL][/MORE]");
}

// An NPF image's alt text is its picture's alt text in Markdown; the other formats never show it.
TEST_F(LargestPicturesTest, AltTextOfNpfImagesInMarkdown) {
    const std::string json = Json();
    const std::string markdown = Generate(json, 13, post_format::Markdown, picture_size::AsNamed);
    EXPECT_NE(markdown.find("[![A \\*cat\\*](http://m/d_640.jpg)](http://m/d_1280.jpg)  \r\n"),
              std::string::npos)
        << markdown;
    EXPECT_NE(markdown.find("[![](http://m/a_500.jpg)](http://m/a_1280.jpg)  \r\n"), std::string::npos);
    std::string withoutAlt = kPosts;
    withoutAlt.erase(withoutAlt.find("\"alt_text\":\"A *cat*\","), 21);
    const std::string plain = dir_.File("plain.json");
    WriteFile(plain, withoutAlt);
    for (int32_t format = post_format::BBCode; format <= post_format::LiveJournal; ++format)
        EXPECT_EQ(Generate(json, 13, format, picture_size::AsNamed),
                  Generate(plain, 13, format, picture_size::AsNamed))
            << format;
}

} // namespace
} // namespace ql
