#include "tests/support/test_support.h"

#include "engine/generate_post.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

using namespace test;

std::string RealBackup(const std::string& name) {
    return TestDataDir() + "/real/" + name;
}

// Backups written by other people, with their byte-order marks, CR LF line ends, single
// quotes and double-escaped entities: every method in every format must handle them.
TEST(RealBackupsTest, EveryMethodGeneratesFromEveryBackup) {
    for (const char* name :
         {"blog-a-mixed.xml", "blog-c-mixed.xml", "blog-d-photos.xml", "blog-e-mixed.xml"}) {
        for (int32_t format = 0; format <= 3; ++format) {
            for (int32_t method = 0; method <= 26; ++method) {
                GenerationResult result = GeneratePost(
                    Request(method, RealBackup(name), "", SettingsFor(format, method % 3, "More")));
                EXPECT_TRUE(result.Ok()) << name << " method " << method << ": " << MessageTexts(result);
                EXPECT_TRUE(MessagesToShow(result).empty());
                EXPECT_GT(result.Value().itemCount, 0) << name;
            }
        }
    }
}

TEST(RealBackupsTest, KnownContentsComeOutRight) {
    GenerationSettings settings = SettingsFor(post_format::BBCode);
    // Two photo posts, the later a photoset of three: four 1280-pixel addresses.
    GenerationResult a = GeneratePost(Request(18, RealBackup("blog-a-mixed.xml"), "", settings));
    ASSERT_TRUE(a.Ok());
    EXPECT_EQ(a.Value().itemCount, 2);
    EXPECT_EQ(std::count(a.Value().text.begin(), a.Value().text.end(), '\n'), 3);
    EXPECT_NE(a.Value().text.find("tumblr_mufee4i40Q1skkuqmo2_500.jpg"), std::string::npos);

    // Ten photo posts with no 1280-pixel picture at all.
    GenerationResult c = GeneratePost(Request(18, RealBackup("blog-c-mixed.xml"), "", settings));
    ASSERT_TRUE(c.Ok());
    EXPECT_EQ(c.Value().itemCount, 10);
    EXPECT_EQ(c.Value().text, "");

    // Captions hold escaped HTML; a search reads the caption's text.
    settings.SearchWhere = search_where::Caption;
    GenerationResult d = GeneratePost(Request(20, RealBackup("blog-d-photos.xml"), "", settings));
    ASSERT_TRUE(d.Ok());
    EXPECT_EQ(d.Value().itemCount, 2);
}

} // namespace
} // namespace ql
