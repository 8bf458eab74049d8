/*
 * Runs fetches against a fake Tumblr server and checks the backup written, the calls made and the
 * words of a failure. The usual path is: posts made from real samples go into a FakeTumblrApi,
 * RequestFor points a request at it and at a temporary folder, the fetch runs, and the backup's
 * post ids or generated output are compared with the blog's own. Tests that cancel or watch the
 * waits call FetchBlog themselves, with an InstantClock and a progress callback that may set the
 * shared cancel flag. Interruptions are tested with two fetches over one work folder, the second
 * measured against an undisturbed Reference.
 */
#include "tests/blogs/blog_test_support.h"

#include "services/http/read_request.h"
#include "tests/http/loopback_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>

namespace ql::test {
namespace {

// The new posts start from an id and a time far above those of the old ones, so a post added
// during a test counts as newer than the blog it joins.
constexpr uint64_t kOldId = 500000;
constexpr int64_t kOldTime = 1600000000;
constexpr uint64_t kNewId = 900000;
constexpr int64_t kNewTime = 1700000000;
// This is no readable backup, and need not be: tests compare its bytes to show that a fetch which
// did not finish left the output file alone.
constexpr const char* kEarlierBackup = "the backup of an earlier fetch\n";

std::vector<FakePost> V1Blog(size_t count) {
    return MadeOf(RealV1PhotoPosts(), count, kOldId, kOldTime);
}
// With share above 1, that many posts in a row have the same second, which is what makes paging by
// time hard.
std::vector<FakePost> V2Blog(size_t count, size_t share = 1) {
    return MadeOf(RealV2PhotoPosts(), count, kOldId, kOldTime, share);
}
std::vector<FakePost> NewPosts(BlogApi api, size_t count) {
    return MadeOf(api == BlogApi::V1 ? RealV1PhotoPosts() : RealV2PhotoPosts(), count, kNewId, kNewTime);
}
std::vector<FakePost> Blog(BlogApi api, size_t count) {
    return api == BlogApi::V1 ? V1Blog(count) : V2Blog(count);
}

// The range takes in from and leaves out to, so Slice(blog, 20, 90) gives 70 ids. Nothing checks
// the bounds: from must not exceed to, nor to the number of posts.
std::vector<uint64_t> Slice(const std::vector<FakePost>& posts, size_t from, size_t to) {
    return IdsOf(std::vector<FakePost>(posts.begin() + static_cast<ptrdiff_t>(from),
                                       posts.begin() + static_cast<ptrdiff_t>(to)));
}

// What every method generates from the fake's whole blog written as one file.
std::vector<std::string> GeneratedFromOneFile(const FakeTumblrApi& fake, BlogApi api, const TempDir& dir,
                                              bool textPosts = false) {
    // API v1 answers in XML and v2 in JSON, and the one-file backup is written in the same form.
    // Only v2 is told about text posts here, since WholeV1 takes no such choice.
    const std::string file = dir.File(api == BlogApi::V1 ? "one-file.xml" : "one-file.json");
    WriteFile(file, api == BlogApi::V1 ? fake.WholeV1() : fake.WholeV2(textPosts));
    return Generated(file, textPosts);
}

// The backup an uninterrupted fetch of these posts writes, and the calls it takes.
struct Reference {
    std::string backup;
    int32_t calls = 0;
};
// It has a fake and a folder of its own, so its calls do not count in the caller's fake. A failure
// is recorded with EXPECT, because ASSERT cannot be used in a function that returns a value.
Reference Uninterrupted(BlogApi api, const std::vector<FakePost>& posts,
                        const std::string& host = "blog.example", bool textPosts = false) {
    FakeTumblrApi fake(host, posts);
    TempDir dir;
    BlogFetchRequest request = RequestFor(api, fake, dir);
    request.textPosts = textPosts;
    const Result<BlogFetchReport> fetched = Fetch(request);
    EXPECT_TRUE(fetched) << fetched.ErrorText();
    return {ReadFile(request.output), fake.Calls()};
}

TEST(BlogFetchV1Test, ARealBackupFetchedGeneratesWhatTheFileItselfDoes) {
    for (const char* name :
         {"blog-a-mixed.xml", "blog-c-mixed.xml", "blog-d-photos.xml", "blog-e-mixed.xml"}) {
        SCOPED_TRACE(name);
        // The sample is taken apart into posts and blog data, served by the fake, and put together
        // again by the fetch. What the methods generate is compared, not the bytes, so the fetched
        // file may be laid out differently from the real one.
        const V1Sample sample = ReadV1Sample(RealFile(name));
        ASSERT_FALSE(sample.posts.empty());
        FakeTumblrApi fake("127.0.0.1", sample.posts);
        fake.SetTumblelog(sample.tumblelog);
        TempDir dir;
        const BlogFetchRequest request = RequestFor(BlogApi::V1, fake, dir);
        const Result<BlogFetchReport> fetched = Fetch(request);
        ASSERT_TRUE(fetched) << fetched.ErrorText();
        // One call is enough because no sample here holds more posts than a page of fifty.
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
    // Without a count each page asks for fifty, even where fewer are left: 130 posts are read from
    // 0, 50 and 100. With a count the last page is cut to fit, so 70 posts from 20 on are asked
    // for as 50 and 20. A start of 120 brings the last ten. The tag is on posts 0, 3, 6 and so on
    // to 129, which makes 44 and fits one page.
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
        // The one-file backup holds the whole blog, so it can be compared just with the case that
        // has no start, count or tag.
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
    // The first file is fetched twice, and wanting its text posts as well costs one call more; the
    // comparison below then generates with text posts on both sides.
    for (const Case& c :
         {Case{"peacecorps-2016-response.json", false, 1}, Case{"peacecorps-2016-response.json", true, 2},
          Case{"staff-2012-response.json", false, 1}, Case{"npf-post-engineering.json", false, 1}}) {
        SCOPED_TRACE(std::string(c.file) + (c.textPosts ? " with text posts" : ""));
        const V2Sample sample = ReadV2Sample(V2File(c.file));
        ASSERT_FALSE(sample.posts.empty());
        FakeTumblrApi fake("blog.example", sample.posts);
        // A sample may come without data about its blog; the fake then keeps what it has.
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
    // Three posts to a second are tried just where before= takes its second again. Where it takes
    // strictly older posts, those of the same second beyond a page's end could not be asked for at
    // all.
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
        // FetchBlog is called directly to note the call count that each progress report carries.
        const Result<BlogFetchReport> fetched = FetchBlog(
            request, cancel, [&](const BlogFetchProgress& progress) { told.push_back(progress.calls); },
            clock.Clock());
        ASSERT_TRUE(fetched) << fetched.ErrorText();
        EXPECT_EQ(PostIds(request.output, BlogApi::V2), IdsOf(blog)) << "newest first, each once";
        // 95 posts fill five pages of twenty, as (95 + 19) / 20 rounds up. Where before= repeats
        // its second, each later page starts with posts already known, so up to two more calls are
        // allowed; where it does not, five must do.
        EXPECT_LE(fake.Calls(), (95 + 19) / 20 + 2);
        if (!c.beforeTakesItsSecond)
            EXPECT_EQ(fake.Calls(), 5);
        // Each call must be told at least once; the same count may be told more often.
        for (int32_t call = 1; call <= fake.Calls(); ++call)
            EXPECT_NE(std::find(told.begin(), told.end(), call), told.end()) << "told after call " << call;
        const std::vector<std::string> targets = fake.Targets();
        // The first page has no time to go back from; the later ones take it from the posts
        // already fetched.
        EXPECT_EQ(targets.front().find("before="), std::string::npos);
        EXPECT_NE(targets.back().find("&before="), std::string::npos);
        EXPECT_EQ(Generated(request.output), GeneratedFromOneFile(fake, BlogApi::V2, dir));
    }
}

// Where before= takes its second again and more posts share one second than a page holds, a page
// with nothing new moves a second back instead of asking for it again and again.
TEST(BlogFetchV2Test, ASecondSharedByMoreThanAPageIsLeftAfterOnePageOfIt) {
    // Posts 10 to 34 get one second, 25 posts where a page holds 20. Page one brings 0 to 19. Page
    // two starts at that second again and brings 10 to 29, ten of them new. Page three brings the
    // same, nothing new, so the fetch goes a second back and pages four and five bring 35 to 59.
    // Posts 30 to 34 are out of reach of before=, which is why the expected ids leave them out.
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

TEST(BlogFetchTest, PostsThatComeBetweenTwoPagesLeaveEachPostOnce) {
    for (const BlogApi api : {BlogApi::V1, BlogApi::V2}) {
        SCOPED_TRACE(api == BlogApi::V1 ? "v1" : "v2");
        const std::vector<FakePost> blog = Blog(api, 130);
        FakeTumblrApi fake("blog.example", blog);
        // For v1 the seven arrivals push each old post seven places on, so the page from 50 begins
        // with posts 43 to 49, which were already fetched and must be dropped. Paging by time in
        // v2 does not shift. In both, the backup holds the blog as it was when the fetch began.
        fake.AddNewestAtCall(2, NewPosts(api, 7));
        TempDir dir;
        const BlogFetchRequest request = RequestFor(api, fake, dir);
        const Result<BlogFetchReport> fetched = Fetch(request);
        ASSERT_TRUE(fetched) << fetched.ErrorText();
        EXPECT_EQ(PostIds(request.output, api), IdsOf(blog));
    }
}

// A server that answers nothing but "too many calls" is not waited for without end: after a few
// waits in a row the fetch stops, says why, and keeps what it fetched.
// Only a file can be updated: a folder is none, and a pipe would be waited on without end.
TEST(BlogFetchTest, AnUpdateOfWhatIsNoFileIsRefused) {
    FakeTumblrApi fake("blog.example", V2Blog(5));
    TempDir dir;
    BlogFetchRequest request = RequestFor(BlogApi::V1, fake, dir);
    // Without update the output would just be a place to write to; an update has to read it first,
    // and reading is what a pipe would hold up.
    request.update = true;
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = dir.File("folder");
    std::filesystem::create_directory(folder);
    for (const std::string& output : {pipe, folder}) {
        request.output = output;
        const Result<BlogFetchReport> fetched = Fetch(request);
        ASSERT_FALSE(fetched) << output;
        EXPECT_NE(fetched.ErrorText().find("is not a file"), std::string::npos) << fetched.ErrorText();
    }
    // No call shows that the output is looked at before the server is asked for anything.
    EXPECT_EQ(fake.Calls(), 0);
}

TEST(BlogFetchTest, AServerThatOnlyEverRefusesStopsTheFetch) {
    FakeTumblrApi fake("blog.example", V2Blog(95));
    // From the second call on each answer is a 429, with no error code in its body. The waits
    // between them run on the InstantClock, so the test does not really sleep.
    fake.FailWith(429, 0, 2);
    TempDir dir;
    const BlogFetchRequest request = RequestFor(BlogApi::V2, fake, dir);
    const std::atomic<bool> cancel{false};
    InstantClock clock;
    const Result<BlogFetchReport> fetched = FetchBlog(request, cancel, {}, clock.Clock());
    ASSERT_FALSE(fetched);
    EXPECT_NE(fetched.ErrorText().find("6 times in a row that too many calls were made (HTTP 429)"),
              std::string::npos)
        << fetched.ErrorText();
    EXPECT_NE(fetched.ErrorText().find("20 posts fetched so far are kept"), std::string::npos)
        << fetched.ErrorText();
    EXPECT_EQ(fake.Calls(), 7) << "the first page, then six refusals";
}

TEST(BlogFetchTest, AnHourlyLimitIsWaitedOutAndTheFetchGoesOn) {
    const std::vector<FakePost> blog = V2Blog(95);
    // The undisturbed number of calls is the measure below: a refused call is made again and
    // counts once more, while a page that came with the last call is used and costs nothing extra.
    const int32_t plainCalls = Uninterrupted(BlogApi::V2, blog).calls;
    // A 429, after which the same call is sent again; or a page whose answer says no call is left.
    for (const bool withPage : {false, true}) {
        SCOPED_TRACE(withPage ? "answer with the last call" : "429");
        FakeTumblrApi fake("blog.example", blog);
        fake.HourlyLimitAtCall(2, 1200, withPage);
        TempDir dir;
        const BlogFetchRequest request = RequestFor(BlogApi::V2, fake, dir);
        std::vector<int64_t> waitsTold;
        const std::atomic<bool> cancel{false};
        InstantClock clock;
        const Result<BlogFetchReport> fetched = FetchBlog(
            request, cancel,
            [&](const BlogFetchProgress& progress) {
                // Progress is also reported outside a wait, with waitSeconds at 0, and those
                // reports are left out here.
                if (progress.waitSeconds > 0)
                    waitsTold.push_back(progress.waitSeconds);
            },
            clock.Clock());
        ASSERT_TRUE(fetched) << fetched.ErrorText();
        // The fetch waits exactly as long as the server says, 1200 seconds, and tells what is left
        // each second, counting down from 1200 to 1.
        EXPECT_EQ(clock.Total(), 1200);
        ASSERT_EQ(waitsTold.size(), 1200u) << "once a second";
        EXPECT_EQ(waitsTold.front(), 1200);
        EXPECT_EQ(waitsTold.back(), 1);
        EXPECT_EQ(fake.Calls(), plainCalls + (withPage ? 0 : 1));
        // After the 429 the third call must repeat the second one's target, otherwise a page would
        // be missing.
        if (!withPage)
            EXPECT_EQ(fake.Targets()[2], fake.Targets()[1]);
        EXPECT_EQ(PostIds(request.output, BlogApi::V2), IdsOf(blog));
    }
}

// A cut connection, a cancel, the daily limit and a cancel while waiting for the hourly limit
// keep what was fetched and leave the backup as it was; the next fetch of the same request goes
// on from there and writes what an uninterrupted fetch writes.
TEST(BlogFetchTest, AnInterruptedFetchKeepsItsPostsAndGoesOnWhereItStopped) {
    enum class Fault { Cut, Cancel, DailyLimit, CancelWhileWaiting };
    struct Case {
        Fault fault;
        BlogApi api;
        bool cancelled;
        std::string text;
    };
    // The counts come from the pages finished before the stop: one v1 page is 50 posts, one v2
    // page 20. Two v2 pages make 39, not 40, because the second begins with the last post of the
    // first again. The 12000 seconds of the daily limit are 3 hours (10800) and 20 minutes (1200).
    const Case cases[] = {
        {Fault::Cut, BlogApi::V1, false,
         "The connection closed before the whole answer arrived. The 50 posts fetched so far are kept; fetch "
         "again to go on."},
        {Fault::Cancel, BlogApi::V1, true, "The 50 posts fetched so far are kept; fetch again to go on."},
        {Fault::DailyLimit, BlogApi::V2, false,
         "Tumblr's daily limit of calls is reached. The 39 posts fetched so far are kept; fetch again in 3 "
         "hours "
         "and 20 minutes to go on."},
        {Fault::CancelWhileWaiting, BlogApi::V2, true,
         "The 20 posts fetched so far are kept; fetch again to go on."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        const std::vector<FakePost> blog = Blog(c.api, 130);
        const Reference reference = Uninterrupted(c.api, blog);
        FakeTumblrApi fake("blog.example", blog);
        TempDir dir;
        const BlogFetchRequest request = RequestFor(c.api, fake, dir);
        WriteFile(request.output, kEarlierBackup);
        std::atomic<bool> cancel{false};
        InstantClock clock;
        // This copy of the clock may get another wait below, while clock itself stays as it is for
        // the second fetch.
        BlogFetchClock cancellingClock = clock.Clock();
        std::function<void(const BlogFetchProgress&)> progress;
        switch (c.fault) {
        case Fault::Cut:
            fake.CutAtCall(2);
            break;
        case Fault::Cancel:
            // Joining the old value with || keeps the flag set once it is; a plain comparison
            // would clear it again at the next report with another count.
            progress = [&cancel](const BlogFetchProgress& now) { cancel = cancel || now.posts == 50; };
            break;
        case Fault::DailyLimit:
            fake.DailyLimitAfterCall(2, 12000);
            break;
        case Fault::CancelWhileWaiting:
            fake.HourlyLimitAtCall(2, 600);
            // The first wait sets the flag and returns false at once, as a user's cancel in the
            // middle of a wait would.
            cancellingClock.wait = [&cancel](std::chrono::milliseconds, const std::atomic<bool>&) {
                cancel = true;
                return false;
            };
            break;
        }
        const Result<BlogFetchReport> stopped = FetchBlog(request, cancel, progress, cancellingClock);
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.Cancelled(), c.cancelled);
        EXPECT_EQ(stopped.ErrorText(), c.text);
        EXPECT_EQ(ReadFile(request.output), kEarlierBackup);
        // The work folder has to outlast the stop, as the second fetch takes its posts from there.
        EXPECT_TRUE(HasUnfinishedFetch(request.workFolder));
        const int32_t firstCalls = fake.Calls();

        fake.ResetDailyLimit();
        // The flag must be cleared, or the second fetch would stop at once. It also gets the plain
        // clock, since the cancelling one would end the next wait in the same way.
        cancel = false;
        const Result<BlogFetchReport> resumed = FetchBlog(request, cancel, {}, clock.Clock());
        ASSERT_TRUE(resumed) << resumed.ErrorText();
        // The backup must match byte for byte, so nothing in it may tell that the fetch was made
        // in two goes.
        EXPECT_EQ(ReadFile(request.output), reference.backup);
        EXPECT_FALSE(HasUnfinishedFetch(request.workFolder));
        EXPECT_EQ(resumed.Value().posts, 130);
        // The fake counts the calls of both fetches. Just the call that failed may be made twice,
        // hence the one above the reference; pages already kept are not asked for again.
        EXPECT_LE(fake.Calls(), reference.calls + 1) << "the first fetch made " << firstCalls;
    }
}

// A cancel once every page is in stops the writing of the backup: the backup stays as it was,
// the work folder keeps every post, and the next fetch of the same request writes, without a
// call, what an uninterrupted fetch writes. API v2's photo and text posts, sharing seconds, are
// merged newest first from the work folder.
TEST(BlogFetchTest, ACancelWhileTheBackupIsWrittenKeepsEveryPageForTheNextFetch) {
    for (const BlogApi api : {BlogApi::V1, BlogApi::V2}) {
        SCOPED_TRACE(api == BlogApi::V1 ? "v1" : "v2");
        // In v2 posts 1, 4, 7 and so on are text posts and three in a row share a second, so photo
        // and text posts fall in the same second. Time alone cannot order them, and the merge has
        // to put them back as the blog has them.
        std::vector<FakePost> blog = api == BlogApi::V1 ? V1Blog(130) : V2Blog(130, 3);
        if (api == BlogApi::V2)
            for (size_t k = 1; k < blog.size(); k += 3)
                blog[k].type = "text";
        const bool textPosts = api == BlogApi::V2;
        const Reference reference = Uninterrupted(api, blog, "blog.example", textPosts);
        FakeTumblrApi fake("blog.example", blog);
        TempDir dir;
        BlogFetchRequest request = RequestFor(api, fake, dir);
        request.textPosts = textPosts;
        WriteFile(request.output, kEarlierBackup);
        std::atomic<bool> cancel{false};
        InstantClock clock;
        // The count reaches 130 with the last page, so the cancel falls after the last call and
        // before the backup is in place.
        const Result<BlogFetchReport> stopped = FetchBlog(
            request, cancel, [&cancel](const BlogFetchProgress& now) { cancel = cancel || now.posts == 130; },
            clock.Clock());
        ASSERT_TRUE(stopped.Cancelled()) << stopped.ErrorText();
        EXPECT_EQ(stopped.ErrorText(),
                  "Every page is in: the 130 posts fetched are kept; fetch again to write "
                  "the backup.");
        // As many calls as the undisturbed fetch made prove that the cancel did not come too
        // early.
        EXPECT_EQ(fake.Calls(), reference.calls);
        EXPECT_EQ(ReadFile(request.output), kEarlierBackup);
        EXPECT_TRUE(HasUnfinishedFetch(request.workFolder));

        cancel = false;
        const Result<BlogFetchReport> written = FetchBlog(request, cancel, {}, clock.Clock());
        ASSERT_TRUE(written) << written.ErrorText();
        EXPECT_EQ(fake.Calls(), reference.calls) << "no call";
        // The report counts the calls of this run, which are none, but all the posts in the
        // backup.
        EXPECT_EQ(written.Value().calls, 0);
        EXPECT_EQ(written.Value().posts, 130);
        EXPECT_EQ(ReadFile(request.output), reference.backup);
        // The ids are compared with the blog too, since the reference could have the same wrong
        // order.
        EXPECT_EQ(PostIds(request.output, api), IdsOf(blog));
        EXPECT_FALSE(HasUnfinishedFetch(request.workFolder));
    }
}

// A fetch that ended between appending a page and recording it left more in its files than its
// state counts: that is cut off. A work folder of another request is no start for this one.
TEST(BlogFetchTest, WhatAStopLeftUnrecordedIsCutOffAndAnotherRequestStartsAfresh) {
    const std::vector<FakePost> blog = V1Blog(130);
    const Reference reference = Uninterrupted(BlogApi::V1, blog);
    for (const bool sameRequest : {true, false}) {
        SCOPED_TRACE(sameRequest ? "same request" : "another start");
        FakeTumblrApi fake("127.0.0.1", blog);
        TempDir dir;
        BlogFetchRequest request = RequestFor(BlogApi::V1, fake, dir);
        std::atomic<bool> cancel{false};
        InstantClock clock;
        const Result<BlogFetchReport> stopped = FetchBlog(
            request, cancel, [&cancel](const BlogFetchProgress& now) { cancel = cancel || now.posts == 50; },
            clock.Clock());
        ASSERT_TRUE(stopped.Cancelled());
        {
            // The added text ends in the middle of a tag, and the records get one whole line and
            // half of another. Cutting back to the last whole line would therefore leave a false
            // record; what is kept has to go by the state's own count. The block closes both
            // files, so their content is written before the next fetch reads them.
            std::ofstream posts(request.workFolder + "/posts", std::ios::app | std::ios::binary);
            posts << "<post id=\"1\" type=\"photo\"><photo-url max-width=\"75\">http://x/y</photo-";
            std::ofstream records(request.workFolder + "/records", std::ios::app | std::ios::binary);
            records << "1 0 0 40\n2 0 40";
        }
        const size_t before = fake.Targets().size();
        // Another start makes this another request, though it uses the same work folder.
        if (!sameRequest)
            request.start = 20;
        cancel = false;
        const Result<BlogFetchReport> resumed = FetchBlog(request, cancel, {}, clock.Clock());
        ASSERT_TRUE(resumed) << resumed.ErrorText();
        if (sameRequest) {
            EXPECT_EQ(ReadFile(request.output), reference.backup);
            // The first page of fifty was kept, so just the pages from 50 and from 100 are left to
            // ask for.
            EXPECT_EQ(fake.Targets().size() - before, 2u) << "the pages after the first only";
        } else {
            // The first call after the stop begins at the new start, 20, not where the other
            // request had stopped.
            EXPECT_EQ(fake.Targets()[before], BuildReadTarget("", 20, 50));
            EXPECT_EQ(PostIds(request.output, BlogApi::V1), Slice(blog, 20, 130));
        }
    }
}

TEST(BlogFetchTest, RefusalsAreSaidInOurWordsAndLeaveTheBackupAsItWas) {
    struct Case {
        BlogApi api;
        int32_t status;
        int64_t code;
        int32_t fromCall;
        bool wrongKey;
        std::string text;
    };
    const Case cases[] = {
        {BlogApi::V2, 0, 0, 1, true,
         "Tumblr refused the API key (HTTP 401 Unauthorized). Check it under \"API key...\"."},
        {BlogApi::V2, 404, 0, 1, false, "There is no blog blog.example on Tumblr (HTTP 404 Not Found)."},
        {BlogApi::V2, 404, 4012, 1, false,
         "The blog blog.example is shown only to people logged in to Tumblr: its posts can't be fetched."},
        {BlogApi::V2, 403, 0, 1, false,
         "Tumblr refused to give the posts of blog.example (HTTP 403 Forbidden)."},
        {BlogApi::V2, 500, 0, 2, false,
         "The server answered HTTP 500 Internal Server Error. The 20 posts fetched so far are kept; fetch "
         "again to "
         "go on."},
        {BlogApi::V1, 404, 0, 1, false, "There is no blog 127.0.0.1 on Tumblr (HTTP 404 Not Found)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeTumblrApi fake("blog.example", Blog(c.api, 60));
        if (c.status != 0)
            fake.FailWith(c.status, c.code, c.fromCall);
        TempDir dir;
        BlogFetchRequest request = RequestFor(c.api, fake, dir);
        if (c.wrongKey)
            request.apiKey = "wrong-Key-4411";
        WriteFile(request.output, kEarlierBackup);
        const Result<BlogFetchReport> fetched = Fetch(request);
        ASSERT_FALSE(fetched);
        // A refusal must not look like a cancel, which callers tell apart by this flag.
        EXPECT_FALSE(fetched.Cancelled());
        EXPECT_EQ(fetched.ErrorText(), c.text);
        // Unlike a 429, these answers are not tried again: the call that fails is the last one.
        EXPECT_EQ(fake.Calls(), c.fromCall);
        EXPECT_EQ(ReadFile(request.output), kEarlierBackup);
    }

    // No answer at all: the HTTP layer's words, which may name the address, never with the key.
    FakeTumblrApi fake("blog.example", {});
    // The three fail at different points: a port where nobody listens, a scheme that is not HTTP,
    // and a host with a space in it.
    for (const std::string& address : {"http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()),
                                       std::string("ftp://127.0.0.1/"), std::string("http://bad host/")}) {
        SCOPED_TRACE(address);
        TempDir dir;
        BlogFetchRequest request = RequestFor(BlogApi::V2, fake, dir);
        request.v2Address = address;
        const Result<BlogFetchReport> fetched = Fetch(request);
        ASSERT_FALSE(fetched);
        EXPECT_FALSE(fetched.ErrorText().empty());
        EXPECT_EQ(fetched.ErrorText().find(request.apiKey), std::string::npos) << fetched.ErrorText();
    }
}

// How many calls an update takes depends on when a page first holds a kept post. With 30 new
// posts, a v1 page of fifty has 30 new and 20 kept, so one call is enough; v2 pages of twenty need
// two, the second with the last ten. With nothing new, one page still has to be read to learn it.
TEST(BlogFetchTest, AnUpdateAddsJustTheNewPostsInFewCalls) {
    struct Case {
        BlogApi api;
        size_t kept;
        size_t added;
        int32_t calls;
    };
    // A v1 update reads whole pages until one holds a post it keeps: 100 new posts take a third
    // page, which tells that no more are new.
    for (const Case& c :
         {Case{BlogApi::V1, 130, 100, 3}, Case{BlogApi::V1, 130, 30, 1}, Case{BlogApi::V1, 130, 0, 1},
          Case{BlogApi::V2, 95, 30, 2}, Case{BlogApi::V2, 95, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << (c.api == BlogApi::V1 ? "v1 " : "v2 ") << c.added << " new");
        FakeTumblrApi fake("blog.example", Blog(c.api, c.kept));
        TempDir dir;
        BlogFetchRequest request = RequestFor(c.api, fake, dir);
        ASSERT_TRUE(Fetch(request));
        fake.AddNewest(NewPosts(c.api, c.added));
        // The first fetch made calls on the same fake, so just those after this point belong to
        // the update.
        const int32_t before = fake.Calls();
        // The request stays the same otherwise: its output, written by the first fetch, is now the
        // copy to be added to.
        request.update = true;
        const Result<BlogFetchReport> updated = Fetch(request);
        ASSERT_TRUE(updated) << updated.ErrorText();
        EXPECT_EQ(updated.Value().newPosts, static_cast<int64_t>(c.added));
        EXPECT_EQ(updated.Value().posts, static_cast<int64_t>(c.kept + c.added));
        EXPECT_EQ(fake.Calls() - before, c.calls);
        EXPECT_EQ(PostIds(request.output, c.api), IdsOf(fake.Posts())) << "the new posts, then the kept ones";
        EXPECT_EQ(Generated(request.output), GeneratedFromOneFile(fake, c.api, dir));
    }
}

// Posts deleted from the blog since the copy was made leave its total smaller than the kept
// posts and the new ones together: an update still takes every new post.
TEST(BlogFetchTest, AnUpdateAfterPostsWereDeletedStillTakesEveryNewPost) {
    FakeTumblrApi fake("blog.example", Blog(BlogApi::V1, 130));
    TempDir dir;
    BlogFetchRequest request = RequestFor(BlogApi::V1, fake, dir);
    ASSERT_TRUE(Fetch(request));
    // 130 - 10 + 60: the total says 50 posts are new, where 60 are.
    fake.RemoveOldest(10);
    // All fifty posts of the first page are new, as many as the total suggests. An update that
    // trusted the total would stop there and miss ten; going on until a kept post turns up finds
    // them on the second page.
    fake.AddNewest(NewPosts(BlogApi::V1, 60));
    request.update = true;
    const Result<BlogFetchReport> updated = Fetch(request);
    ASSERT_TRUE(updated) << updated.ErrorText();
    EXPECT_EQ(updated.Value().newPosts, 60);
    EXPECT_EQ(updated.Value().posts, 190) << "the kept copy keeps the posts the blog deleted";
}

} // namespace
} // namespace ql::test
