#include "test_support.h"

#include <generate_post.h>

#include <gtest/gtest.h>

namespace ql {
namespace {

using namespace test;

std::string RealBackup(const std::string& name) { return TestDataDir() + "/real/" + name; }

// Backups written by other people, with their byte-order marks, CR LF line ends, single
// quotes and double-escaped entities: every method in every format must handle them.
TEST(RealBackupsTest, EveryMethodGeneratesFromEveryBackup) {
    for (const char* name : {"blog-a-mixed.xml", "blog-c-mixed.xml", "blog-d-photos.xml", "blog-e-mixed.xml"}) {
        for (int32_t format = 0; format <= 3; ++format) {
            for (int32_t method = 0; method <= 26; ++method) {
                MessageCapture messages;
                SettingsScope settings(format, method % 3, "More");
                std::string text;
                int32_t count = 0;
                EXPECT_TRUE(GeneratePost(method, RealBackup(name), "", nullptr, text, count))
                    << name << " method " << method << ": " << messages.Texts();
                EXPECT_TRUE(messages.Messages().empty());
                EXPECT_GT(count, 0) << name;
            }
        }
    }
}

TEST(RealBackupsTest, KnownContentsComeOutRight) {
    MessageCapture messages;
    SettingsScope settings(post_format::BBCode);
    std::string text;
    int32_t count = 0;
    // Two photo posts, the later a photoset of three: four 1280-pixel addresses.
    ASSERT_TRUE(GeneratePost(18, RealBackup("blog-a-mixed.xml"), "", nullptr, text, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_NE(text.find("tumblr_mufee4i40Q1skkuqmo2_500.jpg"), std::string::npos);

    // Ten photo posts with no 1280-pixel picture at all.
    count = 0;
    ASSERT_TRUE(GeneratePost(18, RealBackup("blog-c-mixed.xml"), "", nullptr, text, count));
    EXPECT_EQ(count, 10);
    EXPECT_EQ(text, "");

    // Captions hold escaped HTML; a search reads the caption's text.
    Settings().SearchWhere = search_where::Caption;
    count = 0;
    ASSERT_TRUE(GeneratePost(20, RealBackup("blog-d-photos.xml"), "", nullptr, text, count));
    EXPECT_EQ(count, 2);
    Settings().SearchWhere = search_where::CaptionAndTags;
}

} // namespace
} // namespace ql
