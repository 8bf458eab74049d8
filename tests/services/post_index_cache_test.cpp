/*
 * Checks that the cache hands back the very same index while a file stays as it was, and parses
 * anew once its size, its time or the file behind the path differs. The tests work on small XML
 * files in a temporary folder and mostly load through a helper that turns a failed load into a
 * test failure and a null pointer. Whether an index was kept is judged by comparing shared
 * pointers, and what it holds by the text inside the root element.
 */
#include "tests/support/test_support.h"

#include "services/backup/post_index_cache.h"
#include "services/xml/xml_backup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace ql {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The text the index was read from, between the root's tags.
std::string RootText(const std::shared_ptr<const PostIndex>& index) {
    // The cast gives null for a null pointer as well as for an index of another kind, so a failed
    // load reads as "(none)".
    const auto* xml = dynamic_cast<const XmlPostIndex*>(index.get());
    if (!xml)
        return "(none)";
    // Three bytes of <r> lead and four of </r> trail: "<r>one</r>" has 10 bytes, so substr(3, 3)
    // gives "one". The root must keep its one-letter name for this to hold.
    std::string_view text = xml->Text();
    return std::string(text.substr(3, text.size() - 7));
}

class PostIndexCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("posts.xml");
        WriteFile(path_, "<r>one</r>");
    }

    std::shared_ptr<const PostIndex> Load(const std::string& path) {
        Result<std::shared_ptr<const PostIndex>> load = cache_.Load(path, nullptr);
        EXPECT_TRUE(load) << load.ErrorText();
        return load ? load.Value() : nullptr;
    }

    TempDir dir_;
    std::string path_;
    PostIndexCache cache_;
};

TEST_F(PostIndexCacheTest, UnchangedFileGivesTheKeptIndex) {
    EXPECT_FALSE(cache_.Holds(path_));
    auto first = Load(path_);
    EXPECT_TRUE(cache_.Holds(path_));
    // The first index is still held here, so a second parse could not land at its address: equal
    // pointers mean that nothing was parsed again.
    EXPECT_EQ(Load(path_), first);
    EXPECT_EQ(RootText(first), "one");
}

TEST_F(PostIndexCacheTest, ChangedFileIsParsedAfresh) {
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
             // Size and bytes stay as they were, so the time alone must make the index stale, and
             // the text expected is still "one".
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
         },
         "one"},
        {"replaced by a file of the same size and time",
         [](const std::string& path, const std::string& scratch) {
             // The new text is as long as the old and takes over its time before the rename, so
             // neither size nor time tells the two files apart.
             WriteFile(scratch, "<r>two</r>");
             fs::last_write_time(scratch, fs::last_write_time(path));
             fs::rename(scratch, path);
         },
         "two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The case before left other content, so each one starts again from "one" with an index
        // freshly kept.
        WriteFile(path_, "<r>one</r>");
        auto before = Load(path_);
        ASSERT_TRUE(cache_.Holds(path_));
        c.apply(path_, dir_.File("scratch.xml"));
        // Holds has to see the change by itself, before a Load has replaced the index.
        EXPECT_FALSE(cache_.Holds(path_));
        auto after = Load(path_);
        EXPECT_NE(after, before);
        EXPECT_EQ(RootText(after), c.text);
        EXPECT_TRUE(cache_.Holds(path_));
        EXPECT_EQ(Load(path_), after);
    }
}

TEST_F(PostIndexCacheTest, AnotherFileOrDropForgetsTheKeptIndex) {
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
    EXPECT_EQ(RootText(cache_.Drop()), "one");
    EXPECT_EQ(cache_.Drop(), nullptr);
}

TEST_F(PostIndexCacheTest, FileThatDoesNotParseGivesTheErrorAndKeepsNothing) {
    // Gives the cache an index to forget when the first bad load comes.
    Load(path_);
    const std::pair<const char*, std::string> cases[] = {
        {"ill-formed", "<r>one"},
        {"missing", ""},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        // Empty content stands for a file that is not there.
        if (content.empty())
            fs::remove(path_);
        else
            WriteFile(path_, content);
        // The second attempt starts from what the first failure left, which must again be an
        // error.
        for (int attempt = 0; attempt < 2; ++attempt) {
            Result<std::shared_ptr<const PostIndex>> load = cache_.Load(path_, nullptr);
            EXPECT_FALSE(load);
            EXPECT_NE(load.ErrorText(), "");
            EXPECT_FALSE(cache_.Holds(path_));
        }
    }
    WriteFile(path_, "<r>back</r>");
    EXPECT_EQ(RootText(Load(path_)), "back");
}

} // namespace
} // namespace ql
