/*
 * Loads small files through a cache that keeps the index of the last file loaded, and checks when
 * that index is given again and when the file is parsed afresh. Whether an index was reused is
 * told by comparing shared pointers, since a fresh parse of the same text gives another object.
 * Each test starts with an empty cache and a file holding the text "one". Tests then change the
 * file, load another, drop the index or break the text, and look at Holds before and after
 * loading.
 */
#include "tests/support/test_support.h"

#include "services/xml/xml_post_index_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace ql {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The text the index was read from, between the root's tags.
std::string RootText(const std::shared_ptr<const XmlPostIndex>& index) {
    // A failed load becomes a text that no test expects, so the comparison fails instead of the
    // process crashing.
    if (!index)
        return "(none)";
    std::string_view text = index->Text();
    // The start tag has 3 characters and both tags together 7: "<r>one</r>" has 10, so 3 are taken
    // from position 3. This fits only texts with that root and nothing after it.
    return std::string(text.substr(3, text.size() - 7));
}

class XmlPostIndexCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("posts.xml");
        WriteFile(path_, "<r>one</r>");
    }

    std::shared_ptr<const XmlPostIndex> Load(const std::string& path) {
        XmlIndexLoad load = cache_.Load(path, nullptr);
        EXPECT_TRUE(load) << load.error.text;
        EXPECT_EQ(load.error.text, "");
        return load.index;
    }

    TempDir dir_;
    std::string path_;
    XmlPostIndexCache cache_;
};

TEST_F(XmlPostIndexCacheTest, UnchangedFileGivesTheKeptIndex) {
    EXPECT_FALSE(cache_.Holds(path_));
    auto first = Load(path_);
    EXPECT_TRUE(cache_.Holds(path_));
    EXPECT_EQ(Load(path_), first);
    EXPECT_EQ(RootText(first), "one");
}

TEST_F(XmlPostIndexCacheTest, ChangedFileIsParsedAfresh) {
    struct Case {
        const char* change;
        std::function<void(const std::string& path, const std::string& scratch)> apply;
        const char* text;
    };
    const Case cases[] = {
        {"another size", [](const std::string& path, const std::string&) { WriteFile(path, "<r>three</r>"); },
         "three"},
        {"a later time only",
         [](const std::string& path, const std::string&) {
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
         },
         "one"},
        {"replaced by a file of the same size and time",
         [](const std::string& path, const std::string& scratch) {
             WriteFile(scratch, "<r>two</r>");
             // The time has to be copied before the rename, which takes the old file away. Both
             // texts are 10 bytes long, so neither size nor time can give the change away.
             fs::last_write_time(scratch, fs::last_write_time(path));
             fs::rename(scratch, path);
         },
         "two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        WriteFile(path_, "<r>one</r>");
        auto before = Load(path_);
        // Without a kept index the next check of Holds would pass whatever the change was.
        ASSERT_TRUE(cache_.Holds(path_));
        c.apply(path_, dir_.File("scratch.xml"));
        EXPECT_FALSE(cache_.Holds(path_));
        auto after = Load(path_);
        // before still owns the old index, so a new one cannot sit at the same address and the
        // pointers tell the two apart.
        EXPECT_NE(after, before);
        EXPECT_EQ(RootText(after), c.text);
        EXPECT_TRUE(cache_.Holds(path_));
        EXPECT_EQ(Load(path_), after);
    }
}

TEST_F(XmlPostIndexCacheTest, AnotherFileOrDropForgetsTheKeptIndex) {
    auto first = Load(path_);
    const std::string other = dir_.File("other.xml");
    WriteFile(other, "<r>other</r>");
    EXPECT_EQ(RootText(Load(other)), "other");
    EXPECT_TRUE(cache_.Holds(other));
    EXPECT_FALSE(cache_.Holds(path_)) << "one index is kept, the last one";
    auto again = Load(path_);
    EXPECT_NE(again, first);

    // Drop hands the index back, which stays usable for whoever holds it.
    EXPECT_EQ(cache_.Drop(), again);
    EXPECT_FALSE(cache_.Holds(path_));
    EXPECT_EQ(RootText(again), "one");
    EXPECT_NE(Load(path_), again);
    // The load just above left an index in the cache, so there is one to hand back here, and none
    // the second time.
    EXPECT_EQ(RootText(cache_.Drop()), "one");
    EXPECT_EQ(cache_.Drop(), nullptr);
}

TEST_F(XmlPostIndexCacheTest, FileThatDoesNotParseGivesTheErrorAndKeepsNothing) {
    Load(path_);
    const std::pair<const char*, std::string> cases[] = {
        {"ill-formed", "<r>one"},
        {"missing", ""},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        if (content.empty())
            fs::remove(path_);
        else
            WriteFile(path_, content);
        // The second attempt shows that a failure is reported again and leaves nothing behind.
        for (int attempt = 0; attempt < 2; ++attempt) {
            XmlIndexLoad load = cache_.Load(path_, nullptr);
            EXPECT_EQ(load.index, nullptr);
            EXPECT_NE(load.error.text, "");
            EXPECT_FALSE(cache_.Holds(path_));
        }
    }
    WriteFile(path_, "<r>back</r>");
    EXPECT_EQ(RootText(Load(path_)), "back");
}

} // namespace
} // namespace ql
