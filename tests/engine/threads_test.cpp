// Generations on worker threads, as the window runs them: two at once share nothing, and a
// cancel set from another thread stops a walk.

#include "tests/support/test_support.h"

#include "engine/generate_post.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ql {
namespace {

using namespace test;

// A backup of count photo posts, every third a photoset, with captions and tags to search.
std::string LargeBackup(int count) {
    std::vector<TestPost> posts;
    posts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        TestPost post{.url = "http://b/" + n,
                      .urlWithSlug = "http://b/" + n + "/slug",
                      .caption = (i % 5 == 0 ? "Autumn leaves " : "Spring ") + n,
                      .tags = {i % 7 == 0 ? "autumn" : "misc"}};
        int pictures = i % 3 == 0 ? 3 : 1;
        for (int p = 0; p < pictures; ++p) {
            std::string id = n + "_" + std::to_string(p);
            post.pictures.push_back(
                Pic("http://m/" + id + "_1280.jpg", "500", "http://m/" + id + "_500.jpg"));
        }
        posts.push_back(std::move(post));
    }
    return ReadResponseXml(posts);
}

TEST(ThreadsTest, TwoGenerationsAtOnceGiveWhatEachGivesAlone) {
    TempDir dir;
    std::string path = dir.File("large.xml");
    WriteFile(path, LargeBackup(3000));
    GenerationSettings html = SettingsFor(post_format::HtmlMarkup, line_breaks::P, "More");
    GenerationSettings liveJournal = SettingsFor(post_format::LiveJournal, line_breaks::BR, "Read on");
    liveJournal.SearchWhere = search_where::CaptionAndTags;
    liveJournal.LinkToPostFormat = link_to_post_format::NoSlug;
    const GenerationRequest first = Request(13, path, "", html);              // hentai gallery, 500px
    const GenerationRequest second = Request(0, path, "AUTUMN", liveJournal); // wallpapers list, 250px

    GenerationResult firstAlone = GeneratePost(first);
    GenerationResult secondAlone = GeneratePost(second);
    ASSERT_TRUE(firstAlone.Ok()) << MessageTexts(firstAlone);
    ASSERT_TRUE(secondAlone.Ok()) << MessageTexts(secondAlone);
    ASSERT_NE(firstAlone.Value().text, secondAlone.Value().text);

    for (int round = 0; round < 3; ++round) {
        GenerationResult firstTogether{Error{}};
        GenerationResult secondTogether{Error{}};
        std::thread a([&] { firstTogether = GeneratePost(first); });
        std::thread b([&] { secondTogether = GeneratePost(second); });
        a.join();
        b.join();
        EXPECT_TRUE(firstTogether.Value().text == firstAlone.Value().text) << "round " << round;
        EXPECT_TRUE(secondTogether.Value().text == secondAlone.Value().text) << "round " << round;
        EXPECT_EQ(firstTogether.Value().itemCount, firstAlone.Value().itemCount);
        EXPECT_EQ(secondTogether.Value().itemCount, secondAlone.Value().itemCount);
    }
}

// Lets the test thread act while the walk is under way: the first progress report waits
// until the test says go.
class HandshakeSink : public StatusSink {
  public:
    void SetIsOnline(bool) override {}
    void ShowStatus(bool, const std::string& text) override {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }
    void ShowProgress(int32_t done, int32_t total, std::string_view groupSeparator) override {
        StatusSink::ShowProgress(done, total, groupSeparator);
        std::unique_lock lock(mutex_);
        if (!walking_) {
            walking_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return go_; });
        }
    }
    void WaitUntilWalking() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return walking_; });
    }
    void Go() {
        std::lock_guard lock(mutex_);
        go_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool walking_ = false;
    bool go_ = false;
    std::vector<std::string> texts_;
};

TEST(ThreadsTest, CancelFromAnotherThreadStopsTheWalk) {
    TempDir dir;
    std::string path = dir.File("large.xml");
    WriteFile(path, LargeBackup(20000));
    HandshakeSink sink;
    std::atomic<bool> cancel{false};
    GenerationResult result{Error{}};
    int32_t counted = 0;
    std::thread worker([&] {
        result = GeneratePost(Request(17, path, "", SettingsFor(post_format::BBCode)),
                              {.sink = &sink, .cancel = &cancel, .itemCount = &counted});
    });
    sink.WaitUntilWalking();
    cancel.store(true);
    sink.Go();
    worker.join();

    EXPECT_TRUE(result.Cancelled());
    EXPECT_TRUE(MessagesToShow(result).empty());
    // The half that reports stops at the post it was on, before reading it; the other half,
    // on a thread of its own, may have counted some of its posts by then.
    EXPECT_LT(counted, 10000);
    std::vector<std::string> texts = sink.Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Loading XML file...");
    EXPECT_EQ(texts[1], "Parsing XML nodes...\r\n1 of 20000");
    EXPECT_EQ(texts[texts.size() - 2], "Cancelling...");
}

} // namespace
} // namespace ql
