// The post's pictures for the window's preview, and the pictures and posts the user left out: the
// list in the post's order (across the walk's two halves too), and a post written without what was
// left out exactly as if the backup never had it, by every method.

#include "tests/support/test_support.h"

#include "engine/caption_text.h"
#include "engine/generate_post.h"
#include "engine/method_catalogue.h"
#include "engine/picture_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ql {
namespace {

using namespace test;

constexpr int32_t kHentai250 = 12;
constexpr int32_t kDirectLinksPlain = 18;
constexpr int32_t kLinksToPosts = 19;

Picture Sizes(const std::string& stem, std::initializer_list<const char*> widths) {
    Picture picture;
    for (const char* width : widths)
        picture.urls.emplace_back(width, stem + "_" + width + ".jpg");
    return picture;
}

std::string PostXmlWithId(const TestPost& post, const std::string& id) {
    std::string xml = PostXml(post);
    return xml.insert(std::string("<post").size(), " id=\"" + id + "\"");
}

TEST(CaptionFirstLineTest, GivesTheFirstLineOfTheCaptionAsPlainText) {
    const std::pair<std::string, std::string> cases[] = {
        {"<p>First <b>bold</b> &amp; more</p><p>Second</p>", "First bold & more"},
        {"Line<br/>two", "Line"},
        {"  \n <p> </p>\n Text  &#233;&#x263A; &lt;3", "Text é☺ <3"},
        {"<div>A\nwrapped   line</div>", "A wrapped line"},
        {"&unknown; stays", "&unknown; stays"},
        {"", ""},
    };
    for (const auto& [html, line] : cases)
        EXPECT_EQ(CaptionFirstLine(html), line) << html;
}

class PostPicturesTest : public ::testing::Test {
  protected:
    // Three photo posts with ids, tags and captions; the second a photoset of three, the last with
    // no 250-pixel size. A text post between them is no photo post and takes no position.
    void SetUp() override {
        posts_ = {
            {.url = "http://b/1",
             .urlWithSlug = "http://b/1/one",
             .caption = "&lt;p&gt;One &amp;amp; only&lt;/p&gt;&lt;p&gt;x&lt;/p&gt;",
             .tags = {"cats", "grey"},
             .pictures = {Sizes("http://m/1", {"1280", "500", "250", "75"})}},
            {.url = "http://b/2",
             .urlWithSlug = "http://b/2/two",
             .caption = "Two",
             .pictures = {Sizes("http://m/2a", {"1280", "250"}), Sizes("http://m/2b", {"1280", "250"}),
                          Sizes("http://m/2c", {"1280", "250"})}},
            {.url = "http://b/3",
             .urlWithSlug = "http://b/3/three",
             .pictures = {Sizes("http://m/3", {"1280", "500", "100"})}},
        };
        ids_ = {"101", "102", "103"};
    }

    std::string Write(const std::vector<TestPost>& posts, const std::vector<std::string>& ids) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr version=\"1.0\"><posts>";
        for (size_t i = 0; i < posts.size(); ++i) {
            xml += PostXmlWithId(posts[i], ids[i]);
            if (i == 0)
                xml += PostXml({.type = "text", .url = "t"});
        }
        const std::string path = dir_.File("posts" + std::to_string(++files_) + ".xml");
        WriteFile(path, xml + "</posts></tumblr>");
        return path;
    }

    GenerationResult Generate(int32_t method, const std::string& path, const LeftOutPictures& leftOut = {},
                              bool list = false) {
        GenerationRequest request = Request(method, path, "", SettingsFor(post_format::BBCode));
        request.leftOut = leftOut;
        request.listPictures = list;
        GenerationResult result = GeneratePost(request);
        EXPECT_TRUE(result.Ok()) << MessageTexts(result);
        return result;
    }

    TempDir dir_;
    int files_ = 0;
    std::vector<TestPost> posts_;
    std::vector<std::string> ids_;
};

TEST_F(PostPicturesTest, ListsEveryPictureInThePostsOrderWithItsPostsFields) {
    const std::string path = Write(posts_, ids_);
    auto picture = [](uint32_t post, int32_t place, std::string id, std::string url, std::string thumbnail,
                      std::string full, std::string caption, std::vector<std::string> tags) {
        return PostPicture{post, place, id, url, thumbnail, full, caption, tags};
    };
    const std::vector<PostPicture> expected = {
        picture(2, 0, "103", "http://b/3/three", "http://m/3_100.jpg", "http://m/3_1280.jpg", "", {}),
        picture(1, 0, "102", "http://b/2/two", "http://m/2a_250.jpg", "http://m/2a_1280.jpg", "Two", {}),
        picture(1, 1, "102", "http://b/2/two", "http://m/2b_250.jpg", "http://m/2b_1280.jpg", "Two", {}),
        picture(1, 2, "102", "http://b/2/two", "http://m/2c_250.jpg", "http://m/2c_1280.jpg", "Two", {}),
        picture(0, 0, "101", "http://b/1/one", "http://m/1_250.jpg", "http://m/1_1280.jpg", "One & only",
                {"cats", "grey"}),
    };
    auto fields = [](const std::vector<PostPicture>& list) {
        std::vector<std::vector<std::string>> rows;
        for (const PostPicture& p : list) {
            std::vector<std::string> row = {std::to_string(p.post),
                                            std::to_string(p.picture),
                                            p.postId,
                                            p.postUrl,
                                            p.thumbnailUrl,
                                            p.pictureUrl,
                                            p.captionLine};
            row.insert(row.end(), p.tags.begin(), p.tags.end());
            rows.push_back(row);
        }
        return rows;
    };
    // A picture-level method and a post-level one list the same pictures; a run not asked lists none.
    for (int32_t method : {kHentai250, kLinksToPosts})
        EXPECT_EQ(fields(Generate(method, path, {}, true).Value().pictures), fields(expected)) << method;
    EXPECT_TRUE(Generate(kHentai250, path).Value().pictures.empty());
}

TEST_F(PostPicturesTest, EveryMethodWritesAPostWithoutWhatWasLeftOutAsIfTheBackupNeverHadIt) {
    // Left out: the photoset's middle picture, the whole first post; and all pictures of the last,
    // one by one, which leaves it out as a whole.
    LeftOutPictures leftOut;
    leftOut.pictures = {{1, 1}, {2, 0}};
    leftOut.posts = {0};
    const std::string path = Write(posts_, ids_);

    std::vector<TestPost> without = {posts_[1]};
    without[0].pictures.erase(without[0].pictures.begin() + 1);
    const std::string reduced = Write(without, {"102"});

    const auto methods = static_cast<int32_t>(MethodCatalogue().size());
    for (int32_t method = 0; method < methods; ++method) {
        const GenerationResult left = Generate(method, path, leftOut, true);
        const GenerationResult expected = Generate(method, reduced);
        EXPECT_EQ(left.Value().text, expected.Value().text) << method;
        EXPECT_EQ(left.Value().itemCount, 1) << method;
        ASSERT_EQ(left.Value().pictures.size(), 2u) << method;
        EXPECT_EQ(left.Value().pictures[1].picture, 2) << method; // places stay those of the backup
    }
    // Everything left out: no post at all.
    leftOut.posts = {0, 1, 2};
    const GenerationResult none = Generate(kLinksToPosts, path, leftOut);
    EXPECT_EQ(none.Value().text, "");
    EXPECT_EQ(none.Value().itemCount, 0);
}

// More photo posts than one thread walks: the list and what is left out span both halves.
TEST_F(PostPicturesTest, TheListAndWhatIsLeftOutSpanTheWalksTwoHalves) {
    constexpr int kPosts = 5000; // past the 2048 from which the walk runs in two halves
    std::vector<TestPost> posts;
    for (int i = 0; i < kPosts; ++i) {
        const std::string n = std::to_string(i);
        posts.push_back({.url = "http://b/" + n, .pictures = {Pic("http://m/" + n + ".jpg")}});
    }
    const std::string path = dir_.File("big.xml");
    WriteFile(path, ReadResponseXml(posts));
    LeftOutPictures leftOut;
    leftOut.posts = {10, 4990};
    leftOut.pictures = {{2500, 0}};

    const GenerationResult result = Generate(kDirectLinksPlain, path, leftOut, true);
    std::string expected;
    std::vector<uint32_t> positions;
    for (int i = kPosts - 1; i >= 0; --i) {
        if (i == 10 || i == 4990 || i == 2500)
            continue;
        expected += (expected.empty() ? "" : "\r\n") + ("http://m/" + std::to_string(i) + ".jpg");
        positions.push_back(static_cast<uint32_t>(i));
    }
    EXPECT_EQ(result.Value().text, expected);
    EXPECT_EQ(result.Value().itemCount, kPosts - 3);
    std::vector<uint32_t> listed;
    std::string fromList;
    for (const PostPicture& picture : result.Value().pictures) {
        listed.push_back(picture.post);
        fromList += (fromList.empty() ? "" : "\r\n") + picture.pictureUrl;
    }
    EXPECT_EQ(listed, positions);
    EXPECT_EQ(fromList, expected);

    // Split as well: the parts hold the same lines, cut across the halves' join.
    GenerationRequest request = Request(kDirectLinksPlain, path, "", SettingsFor(post_format::BBCode));
    request.leftOut = leftOut;
    request.settings.SplitPost = split_post::Characters;
    request.settings.SplitLimit = 1000;
    const GenerationResult split = GeneratePost(request);
    ASSERT_TRUE(split.Ok()) << MessageTexts(split);
    std::string joined;
    int32_t items = 0;
    for (const PostPart& part : split.Value().parts) {
        EXPECT_LE(part.text.size(), 1000u);
        joined += (joined.empty() ? "" : "\r\n") + part.text;
        items += part.itemCount;
    }
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(items, kPosts - 3);
}

} // namespace
} // namespace ql
