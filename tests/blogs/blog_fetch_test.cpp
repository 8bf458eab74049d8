#include "tests/blogs/blog_test_support.h"

#include "services/http/read_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace ql::test {
namespace {

constexpr uint64_t kOldId = 500000;
constexpr int64_t kOldTime = 1600000000;

std::vector<FakePost> V1Blog(size_t count) {
    return MadeOf(RealV1PhotoPosts(), count, kOldId, kOldTime);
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

} // namespace
} // namespace ql::test
