// A template over a backup big enough that the walk writes its first half on another thread:
// a template without numbers takes both halves, joined in order; one with numbers that run on
// from post to post is written in one run, so they count without a restart or a gap.

#include "tests/support/test_support.h"

#include "engine/generate_post.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ql {
namespace {

using namespace test;

constexpr int kPhotoPosts = 3000; // past the 2048 from which the walk splits
constexpr int32_t kDirectLinksPlain = 18;

class TemplateHalvesTest : public ::testing::Test {
  protected:
    // Photo posts with distinct addresses, every seventh a photoset of three and every fifth
    // with "needle" in its caption, and a text post after every fourth.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        backup_ = dir_->File("big.xml");
        std::vector<TestPost> posts;
        for (int i = 0; i < kPhotoPosts; ++i) {
            const std::string n = std::to_string(i);
            TestPost post{.url = "http://b/" + n, .caption = (i % 5 == 0 ? "needle " : "hay ") + n};
            for (int p = 0; p < (i % 7 == 0 ? 3 : 1); ++p)
                post.pictures.push_back(Pic("http://m/" + n + "_" + std::to_string(p) + "_1280.jpg"));
            posts.push_back(std::move(post));
            if (i % 4 == 1)
                posts.push_back({.type = "text", .url = "t", .caption = "needle"});
        }
        WriteFile(backup_, ReadResponseXml(posts));
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static GenerationResult Generate(const std::string& templateText, const std::string& search) {
        const std::string path = dir_->File("t.template");
        WriteFile(path, templateText);
        GenerationSettings settings = SettingsFor(post_format::Template);
        settings.PostTemplateFile = path;
        return GeneratePost(Request(0, backup_, search, settings));
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::string backup_;
};

TEST_F(TemplateHalvesTest, HalvesJoinInOrderAsTheMethodsDo) {
    GenerationResult templated = Generate("@markup plain\n@picture\n{url-1280}\n\n", "");
    GenerationResult method =
        GeneratePost(Request(kDirectLinksPlain, backup_, "", SettingsFor(post_format::BBCode)));
    ASSERT_TRUE(templated.Ok()) << MessageTexts(templated);
    ASSERT_TRUE(method.Ok());
    EXPECT_EQ(templated.Value().itemCount, kPhotoPosts);
    EXPECT_TRUE(templated.Value().text == method.Value().text);
}

TEST_F(TemplateHalvesTest, NumbersRunOnOverTheWholeBackup) {
    for (const bool needles : {false, true}) {
        SCOPED_TRACE(needles ? "searching for needle" : "no search");
        GenerationResult result =
            Generate("@markup plain\n@post\n{post-number}:{pictures}\n\n"
                     "@picture\n{picture-number}.{picture-in-post}={url-1280}\n@between\n,",
                     needles ? "needle" : "");
        ASSERT_TRUE(result.Ok()) << MessageTexts(result);
        std::string expected;
        int32_t postNumber = 0;
        int32_t pictureNumber = 0;
        for (int i = kPhotoPosts - 1; i >= 0; --i) {
            if (needles && i % 5 != 0)
                continue;
            expected += std::to_string(++postNumber) + ":";
            for (int p = 0; p < (i % 7 == 0 ? 3 : 1); ++p)
                expected += std::string(p > 0 ? "," : "") + std::to_string(++pictureNumber) + "." +
                            std::to_string(p + 1) + "=http://m/" + std::to_string(i) + "_" +
                            std::to_string(p) + "_1280.jpg";
            expected += "\r\n";
        }
        expected.resize(expected.size() - 2); // the ends are trimmed
        EXPECT_EQ(result.Value().itemCount, postNumber);
        EXPECT_TRUE(result.Value().text == expected) << result.Value().text.substr(0, 200);
    }
}

} // namespace
} // namespace ql
