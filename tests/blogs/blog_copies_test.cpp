/*
 * Checks how a blog's copy on disk is named and how the kept copies are found again from their
 * folders. The first test pins the folder name made from host, tag and API. The second makes
 * copies with real fetches from a fake server, puts folders and files beside them that must be
 * left out, and compares the list with what was made. Both rest on one rule: the folder's name
 * alone tells the blog, the tag and the API.
 */
#include "tests/blogs/blog_test_support.h"

#include "services/blogs/blog_copies.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ql::test {
namespace {

TEST(BlogCopiesTest, ACopysFolderIsNamedForItsBlogTagAndApiAndStaysOneFolder) {
    struct Case {
        std::string host;
        std::string tag;
        BlogApi api;
        std::string name;
    };
    // The host is put in lower case, and a tag follows it after " #". Characters that could end
    // the name or be mistaken for its parts become %XX, so "#1/.." turns into "%231%2F..". A dot
    // is escaped just at the start of the name: "../up" becomes "%2E.%2Fup", neither hidden nor a
    // way out of Blogs.
    const Case cases[] = {
        {"Example.Tumblr.com", "", BlogApi::V1, "example.tumblr.com (v1)"},
        {"example.com", "cats & dogs", BlogApi::V2, "example.com #cats%20%26%20dogs (v2)"},
        {"example.com", "#1/..", BlogApi::V1, "example.com #%231%2F.. (v1)"},
        {"../up", "", BlogApi::V1, "%2E.%2Fup (v1)"},
        {"a b#c", "", BlogApi::V2, "a%20b%23c (v2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlogCopyFolder("/data", c.host, c.tag, c.api), "/data/Blogs/" + c.name);
}

// The list shows the copies this program made, finished or not, as far as their folders tell; a
// folder named otherwise, a link, a file or a damaged info file is never taken for more.
TEST(BlogCopiesTest, TheListShowsTheKeptCopiesAsTheirFoldersTellThem) {
    TempDir data;
    std::vector<FakePost> posts = MadeOf(RealV1PhotoPosts(), 70, 5000, 1600000000);
    for (FakePost& post : posts)
        post.tags = {"a tag"};
    FakeTumblrApi fake("blog.example", posts);
    // RequestFor needs a folder, but the one given here is gone when the lambda returns; that is
    // why output, work folder and info file are all set anew, to paths under data.
    const auto requestFor = [&](const std::string& tag) {
        TempDir unused;
        BlogFetchRequest request = RequestFor(BlogApi::V1, fake, unused);
        request.tag = tag;
        const std::string folder = BlogCopyFolder(data.Path(), request.host, tag, BlogApi::V1);
        request.output = BlogCopyBackup(folder, BlogApi::V1);
        request.workFolder = BlogCopyWorkFolder(folder);
        request.infoFile = BlogCopyInfoFile(folder);
        return request;
    };
    // A finished copy, and one whose fetch was stopped after its first page.
    ASSERT_TRUE(Fetch(requestFor("")));
    // The 70 posts need two pages of fifty, so a cancel at the first progress that counts posts
    // leaves this copy unfinished.
    std::atomic<bool> cancel{false};
    InstantClock clock;
    ASSERT_TRUE(FetchBlog(
                    requestFor("a tag"), cancel,
                    [&cancel](const BlogFetchProgress& now) { cancel = cancel || now.posts > 0; },
                    clock.Clock())
                    .Cancelled());
    // A copy with a backup and a damaged info file.
    const std::string damaged = BlogCopyFolder(data.Path(), "damaged.example", "", BlogApi::V2);
    std::filesystem::create_directories(damaged);
    WriteFile(BlogCopyBackup(damaged, BlogApi::V2), "{}");
    WriteFile(BlogCopyInfoFile(damaged), "posts many\nupdated -5\n");
    // Neither copies nor trusted; a copy's folder with nothing in it yet.
    const std::string blogs = data.File("Blogs");
    // In turn: an upper-case host, no API, an escape that is not hexadecimal, a tag that is not
    // UTF-8, a leading dot not written as %2E, and a well-formed name on an empty folder.
    for (const char* name : {"Upper.example (v1)", "no-api.example", "bad%zz.example (v1)",
                             "bad-tag.example #%FF (v2)", ".hidden.example (v1)", "empty.example (v1)"})
        std::filesystem::create_directories(blogs + "/" + name);
    WriteFile(blogs + "/file.example (v1)", "not a folder");
    std::filesystem::create_directory_symlink(damaged, blogs + "/link.example (v2)");

    const std::vector<BlogCopy> copies = ListBlogCopies(data.Path());
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].host, "127.0.0.1");
    EXPECT_EQ(copies[0].tag, "");
    EXPECT_EQ(copies[0].api, BlogApi::V1);
    EXPECT_EQ(copies[0].backup, BlogCopyBackup(copies[0].folder, BlogApi::V1));
    EXPECT_EQ(copies[0].posts, 70);
    EXPECT_EQ(copies[0].updated, 1700000000);
    EXPECT_FALSE(copies[0].unfinished);

    EXPECT_EQ(copies[1].host, "127.0.0.1");
    EXPECT_EQ(copies[1].tag, "a tag");
    EXPECT_EQ(copies[1].backup, "") << "no backup before the first fetch ends";
    EXPECT_EQ(copies[1].posts, -1);
    EXPECT_TRUE(copies[1].unfinished);

    EXPECT_EQ(copies[2].host, "damaged.example");
    EXPECT_EQ(copies[2].api, BlogApi::V2);
    EXPECT_EQ(copies[2].folder, damaged);
    EXPECT_EQ(copies[2].backup, BlogCopyBackup(damaged, BlogApi::V2));
    // Neither line of the damaged info file can be used, so the count is -1, for unknown, and the
    // time 0; the copy is still listed because its backup exists.
    EXPECT_EQ(copies[2].posts, -1);
    EXPECT_EQ(copies[2].updated, 0);

    EXPECT_TRUE(ListBlogCopies(data.File("nothing here")).empty());
}

} // namespace
} // namespace ql::test
