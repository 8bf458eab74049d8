// A backup with more photo posts than the walk takes on one thread: the first half of the posts
// is generated on another thread and the two texts are joined. The joined text, the count, the
// progress and a cancel must be those of one walk over every post.

#include "tests/support/test_support.h"

#include "engine/generate_post.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ql {
namespace {

using namespace test;

constexpr int32_t kDirectLinksPlain = 18;
constexpr int kPhotoPosts = 5000; // well past the 2048 from which the walk splits

// Every call of the tick moves the clock on by 300 ms: every post of the walk shows progress.
TickSource SteppingClock() {
    return [now = uint32_t{1000}]() mutable { return now += 300; };
}

// Records the progress counts, and can set the cancel flag at the first of them.
class ProgressSink : public StatusSink {
  public:
    void SetIsOnline(bool) override {}
    void ShowStatus(bool, const std::string& text) override {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }
    void ShowProgress(int32_t done, int32_t total, std::string_view groupSeparator) override {
        StatusSink::ShowProgress(done, total, groupSeparator);
        std::lock_guard lock(mutex_);
        counts_.emplace_back(done, total);
        if (cancelAtFirst)
            cancel.store(true);
    }
    std::vector<std::pair<int32_t, int32_t>> Counts() {
        std::lock_guard lock(mutex_);
        return counts_;
    }
    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }

    bool cancelAtFirst = false;
    std::atomic<bool> cancel{false};

  private:
    std::mutex mutex_;
    std::vector<std::pair<int32_t, int32_t>> counts_;
    std::vector<std::string> texts_;
};

// Where two long texts part (EXPECT_EQ would print them whole).
std::string Difference(const std::string& got, const std::string& expected) {
    const auto at = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
    const auto offset = static_cast<size_t>(at.first - expected.begin());
    return "got " + std::to_string(got.size()) + " bytes, expected " + std::to_string(expected.size()) +
           "; they part at " + std::to_string(offset) + ": \"" + got.substr(offset, 80) + "\" for \"" +
           expected.substr(offset, 80) + "\"";
}

class WalkHalvesTest : public ::testing::Test {
  protected:
    // Each photo post, in file order: whether its caption holds "needle", and its addresses.
    struct PhotoPost {
        bool needle = false;
        std::vector<std::string> addresses;
    };

    // The backup: photo posts with a distinct address per picture (every eleventh a photoset of
    // two), a text or quote post after every third, and "needle" in every seventh caption and
    // in the non-photo posts.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        path_ = dir_->File("big.xml");
        std::vector<TestPost> posts;
        for (int i = 0; i < kPhotoPosts; ++i) {
            const std::string n = std::to_string(i);
            TestPost post{.url = "http://b/" + n,
                          .urlWithSlug = "http://b/" + n + "/slug",
                          .caption = (i % 7 == 3 ? "A Needle in the hay " : "Hay ") + n};
            std::vector<std::string> addresses;
            for (int p = 0; p < (i % 11 == 5 ? 2 : 1); ++p) {
                addresses.push_back("http://m/" + n + "_" + std::to_string(p) + "_1280.jpg");
                post.pictures.push_back(
                    Pic(addresses.back(), "500", "http://m/" + n + "_" + std::to_string(p) + "_500.jpg"));
            }
            posts.push_back(std::move(post));
            expected_.push_back({i % 7 == 3, std::move(addresses)});
            if (i % 3 == 1)
                posts.push_back({.type = i % 2 ? "text" : "quote", .url = "t", .caption = "needle " + n});
        }
        WriteFile(path_, ReadResponseXml(posts));
    }
    static void TearDownTestSuite() {
        dir_.reset();
        expected_.clear();
    }

    // The addresses of the photo posts that match, the last post first, and how many posts.
    static std::pair<std::string, int32_t> Expected(bool onlyNeedles) {
        std::string text;
        int32_t count = 0;
        for (auto post = expected_.rbegin(); post != expected_.rend(); ++post) {
            if (onlyNeedles && !post->needle)
                continue;
            ++count;
            for (const std::string& address : post->addresses)
                text += (text.empty() ? "" : "\r\n") + address;
        }
        return {text, count};
    }

    static GenerationRequest LinksRequest(const std::string& search) {
        return Request(kDirectLinksPlain, path_, search, SettingsFor(post_format::BBCode));
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::string path_;
    static inline std::vector<PhotoPost> expected_;
};

TEST_F(WalkHalvesTest, JoinedHalvesGiveEveryPostInReverseFileOrder) {
    for (const bool needles : {false, true}) {
        SCOPED_TRACE(needles ? "searching for NEEDLE" : "no search");
        GenerationResult result = GeneratePost(LinksRequest(needles ? "NEEDLE" : ""));
        ASSERT_TRUE(result.Ok()) << MessageTexts(result);
        const auto [text, count] = Expected(needles);
        EXPECT_EQ(result.Value().itemCount, count);
        EXPECT_TRUE(result.Value().text == text) << Difference(result.Value().text, text);
    }
}

// A generator whose pictures are numbered in one run over all posts, in a frame: the numbers go
// on from the last post in the file to the first without a restart or a gap, and the frame is
// around the whole text once.
TEST_F(WalkHalvesTest, RunningNumberGoesOnAcrossTheWholeBackup) {
    constexpr int32_t kDebugPicturesList500 = 10;
    GenerationResult result = GeneratePost(
        Request(kDebugPicturesList500, path_, "", SettingsFor(post_format::BBCode, line_breaks::BR, "L")));
    ASSERT_TRUE(result.Ok()) << MessageTexts(result);
    EXPECT_EQ(result.Value().itemCount, kPhotoPosts);
    std::string expected;
    int number = 0;
    for (auto post = expected_.rbegin(); post != expected_.rend(); ++post) {
        for (const std::string& address : post->addresses) {
            const std::string picture = address.substr(0, address.size() - 9) + "_500.jpg"; // "_1280.jpg"
            if (number > 0)
                expected += "\r\n\r\n";
            ++number;
            expected +=
                std::to_string(number) + ".\r\n\r\n[URL=" + address + "][IMG]" + picture + "[/IMG][/URL]";
        }
    }
    expected = "[MORE=L]" + expected + "[/MORE]";
    EXPECT_TRUE(result.Value().text == expected) << Difference(result.Value().text, expected);
}

TEST_F(WalkHalvesTest, ProgressCountsNeverGoBackNorPassTheTotal) {
    ProgressSink sink;
    GenerationResult result = GeneratePost(LinksRequest(""), {.sink = &sink, .tick = SteppingClock()});
    ASSERT_TRUE(result.Ok()) << MessageTexts(result);
    std::vector<std::pair<int32_t, int32_t>> counts = sink.Counts();
    ASSERT_FALSE(counts.empty());
    int32_t last = 0;
    for (const auto& [done, total] : counts) {
        ASSERT_EQ(total, kPhotoPosts);
        ASSERT_GE(done, last) << "the count went back";
        ASSERT_LE(done, total);
        last = done;
    }
    EXPECT_GE(last, kPhotoPosts / 2) << "this thread's half alone is visited";
}

TEST_F(WalkHalvesTest, CancelAtTheFirstProgressStopsBothHalves) {
    ProgressSink sink;
    sink.cancelAtFirst = true;
    int32_t counted = 0;
    GenerationResult result =
        GeneratePost(LinksRequest(""),
                     {.sink = &sink, .cancel = &sink.cancel, .tick = SteppingClock(), .itemCount = &counted});
    EXPECT_TRUE(result.Cancelled());
    EXPECT_TRUE(MessagesToShow(result).empty()) << MessageTexts(result);
    EXPECT_LE(counted, kPhotoPosts / 2) << "this thread's half stopped before its first post";
    EXPECT_EQ(sink.Counts().size(), 1u);
    std::vector<std::string> texts = sink.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Cancelling..."), texts.end());
}

} // namespace
} // namespace ql
