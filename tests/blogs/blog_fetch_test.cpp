#include "tests/blogs/blog_test_support.h"

#include "services/http/read_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>

namespace ql::test {
namespace {

constexpr uint64_t kOldId = 500000;
constexpr int64_t kOldTime = 1600000000;

std::vector<FakePost> V1Blog(size_t count) {
    return MadeOf(RealV1PhotoPosts(), count, kOldId, kOldTime);
}
std::vector<FakePost> V2Blog(size_t count, size_t share = 1) {
    return MadeOf(RealV2PhotoPosts(), count, kOldId, kOldTime, share);
}
std::vector<uint64_t> Slice(const std::vector<FakePost>& posts, size_t from, size_t to) {
    return IdsOf(std::vector<FakePost>(posts.begin() + static_cast<ptrdiff_t>(from),
                                       posts.begin() + static_cast<ptrdiff_t>(to)));
}

// What every method generates from the fake's whole blog written as one file.
std::vector<std::string> GeneratedFromOneFile(const FakeTumblrApi& fake, BlogApi api, const TempDir& dir,
                                              bool textPosts = false) {
    const std::string file = dir.File(api == BlogApi::V1 ? "one-file.xml" : "one-file.json");
    WriteFile(file, api == BlogApi::V1 ? fake.WholeV1() : fake.WholeV2(textPosts));
    return Generated(file, textPosts);
}

TEST(BlogFetchV1Test, ARealBackupFetchedGeneratesWhatTheFileItselfDoes) {
    for (const char* name :
         {"blog-a-mixed.xml", "blog-c-mixed.xml", "blog-d-photos.xml", "blog-e-mixed.xml"}) {
        SCOPED_TRACE(name);
        const V1Sample sample = ReadV1Sample(RealFile(name));
        ASSERT_FALSE(sample.posts.empty());
        FakeTumblrApi fake("127.0.0.1", sample.posts);
        fake.SetTumblelog(sample.tumblelog);
        TempDir dir;
        const BlogFetchRequest request = RequestFor(BlogApi::V1, fake, dir);
        const Result<BlogFetchReport> fetched = Fetch(request);
        ASSERT_TRUE(fetched) << fetched.ErrorText();
        EXPECT_EQ(fake.Calls(), 1);
        EXPECT_EQ(Generated(request.output), Generated(RealFile(name)));
        EXPECT_FALSE(HasUnfinishedFetch(request.workFolder));
    }
}

TEST(BlogFetchV1Test, PagesOfFiftyGoFromTheStartToTheBlogsTotalOrTheCount) {
    std::vector<FakePost> blog = V1Blog(130);
    for (size_t k = 0; k < blog.size(); k += 3)
        blog[k].tags = {"cats & dogs"};
    const auto read = [](std::optional<int32_t> start, std::optional<int32_t> num, const char* tag = "") {
        return BuildReadTarget(tag, start, num);
    };
    struct Case {
        std::optional<int32_t> start;
        std::optional<int32_t> count;
        std::string tag;
        std::vector<std::string> targets;
        std::vector<uint64_t> ids;
    };
    std::vector<uint64_t> tagged;
    for (size_t k = 0; k < blog.size(); k += 3)
        tagged.push_back(blog[k].id);
    const Case cases[] = {
        {{}, {}, "", {read(0, 50), read(50, 50), read(100, 50)}, Slice(blog, 0, 130)},
        {20, 70, "", {read(20, 50), read(70, 20)}, Slice(blog, 20, 90)},
        {120, {}, "", {read(120, 50)}, Slice(blog, 120, 130)},
        {{}, {}, "cats & dogs", {read(0, 50, "cats & dogs")}, tagged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targets.front());
        FakeTumblrApi fake("127.0.0.1", blog);
        TempDir dir;
        BlogFetchRequest request = RequestFor(BlogApi::V1, fake, dir);
        request.start = c.start;
        request.count = c.count;
        request.tag = c.tag;
        const Result<BlogFetchReport> fetched = Fetch(request);
        ASSERT_TRUE(fetched) << fetched.ErrorText();
        EXPECT_EQ(fake.Targets(), c.targets);
        EXPECT_EQ(PostIds(request.output, BlogApi::V1), c.ids);
        EXPECT_EQ(fetched.Value().posts, static_cast<int64_t>(c.ids.size()));
        EXPECT_EQ(fetched.Value().calls, static_cast<int32_t>(c.targets.size()));
        if (!c.start && !c.count && c.tag.empty())
            EXPECT_EQ(Generated(request.output), GeneratedFromOneFile(fake, BlogApi::V1, dir));
    }
}

TEST(BlogFetchV2Test, ARealResponseFetchedGeneratesWhatTheSampleItselfDoes) {
    struct Case {
        const char* file;
        bool textPosts;
        int32_t calls;
    };
    for (const Case& c :
         {Case{"peacecorps-2016-response.json", false, 1}, Case{"peacecorps-2016-response.json", true, 2},
          Case{"staff-2012-response.json", false, 1}, Case{"npf-post-engineering.json", false, 1}}) {
        SCOPED_TRACE(std::string(c.file) + (c.textPosts ? " with text posts" : ""));
        const V2Sample sample = ReadV2Sample(V2File(c.file));
        ASSERT_FALSE(sample.posts.empty());
        FakeTumblrApi fake("blog.example", sample.posts);
        if (!sample.blog.empty())
            fake.SetBlog(sample.blog);
        TempDir dir;
        BlogFetchRequest request = RequestFor(BlogApi::V2, fake, dir);
        request.textPosts = c.textPosts;
        const Result<BlogFetchReport> fetched = Fetch(request);
        ASSERT_TRUE(fetched) << fetched.ErrorText();
        EXPECT_EQ(fake.Calls(), c.calls);
        EXPECT_EQ(Generated(request.output, c.textPosts), Generated(V2File(c.file), c.textPosts));
    }
}

// Posts sharing a second at a page's end are not lost where before= takes that second again, and
// where it takes only older posts every page brings twenty new ones.
TEST(BlogFetchV2Test, AWholeBlogIsPagedBackInTimeEachPostOnce) {
    struct Case {
        bool beforeTakesItsSecond;
        size_t share;
    };
    for (const Case& c : {Case{true, 3}, Case{true, 1}, Case{false, 1}}) {
        SCOPED_TRACE(testing::Message() << "inclusive " << c.beforeTakesItsSecond << ", share " << c.share);
        const std::vector<FakePost> blog = V2Blog(95, c.share);
        FakeTumblrApi fake("blog.example", blog);
        fake.SetBeforeTakesItsSecond(c.beforeTakesItsSecond);
        TempDir dir;
        const BlogFetchRequest request = RequestFor(BlogApi::V2, fake, dir);
        std::vector<int32_t> told;
        const std::atomic<bool> cancel{false};
        InstantClock clock;
        const Result<BlogFetchReport> fetched = FetchBlog(
            request, cancel, [&](const BlogFetchProgress& progress) { told.push_back(progress.calls); },
            clock.Clock());
        ASSERT_TRUE(fetched) << fetched.ErrorText();
        EXPECT_EQ(PostIds(request.output, BlogApi::V2), IdsOf(blog)) << "newest first, each once";
        EXPECT_LE(fake.Calls(), (95 + 19) / 20 + 2);
        if (!c.beforeTakesItsSecond)
            EXPECT_EQ(fake.Calls(), 5);
        for (int32_t call = 1; call <= fake.Calls(); ++call)
            EXPECT_NE(std::find(told.begin(), told.end(), call), told.end()) << "told after call " << call;
        const std::vector<std::string> targets = fake.Targets();
        EXPECT_EQ(targets.front().find("before="), std::string::npos);
        EXPECT_NE(targets.back().find("&before="), std::string::npos);
        EXPECT_EQ(Generated(request.output), GeneratedFromOneFile(fake, BlogApi::V2, dir));
    }
}

// Where before= takes its second again and more posts share one second than a page holds, a page
// with nothing new moves a second back instead of asking for it again and again.
TEST(BlogFetchV2Test, ASecondSharedByMoreThanAPageIsLeftAfterOnePageOfIt) {
    std::vector<FakePost> blog = V2Blog(60);
    for (size_t k = 10; k < 35; ++k)
        blog[k] = Redated(blog[k], blog[k].id, blog[10].timestamp);
    FakeTumblrApi fake("blog.example", blog);
    TempDir dir;
    const BlogFetchRequest request = RequestFor(BlogApi::V2, fake, dir);
    const Result<BlogFetchReport> fetched = Fetch(request);
    ASSERT_TRUE(fetched) << fetched.ErrorText();
    std::vector<uint64_t> expected = Slice(blog, 0, 30);
    for (const uint64_t id : Slice(blog, 35, 60))
        expected.push_back(id);
    EXPECT_EQ(PostIds(request.output, BlogApi::V2), expected);
    EXPECT_EQ(fake.Calls(), 5);
}

} // namespace
} // namespace ql::test
