#pragma once

#include "tests/http/loopback_server.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ql::test {

// One post of a fake blog, in the words of both APIs.
struct FakePost {
    uint64_t id = 0;
    int64_t timestamp = 0;
    std::string type = "photo"; // what the APIs' type filters go by: "photo", "text", ...
    std::vector<std::string> tags;
    std::string v1; // its <post> element, for API v1 pages ("" when it has none)
    std::string v2; // its JSON object, for API v2 pages ("" when it has none)
};

// The posts of a real API v1 backup in their order, and its tumblelog element.
struct V1Sample {
    std::string tumblelog;
    std::vector<FakePost> posts;
};
V1Sample ReadV1Sample(const std::string& path);

// The posts of a real API v2 response (or one post), in their order, and its blog object. An NPF
// post counts as a photo post.
struct V2Sample {
    std::string blog;
    std::vector<FakePost> posts;
};
V2Sample ReadV2Sample(const std::string& path);

// The post with another id and time, in both of its texts (its addresses' /post/ID included).
FakePost Redated(const FakePost& post, uint64_t id, int64_t timestamp);

// A blog behind a fake Tumblr on 127.0.0.1: the read call of API v1 (/api/read, pages by start
// and num) and the posts calls of API v2 (/v2/blog/HOST/posts/photo and /posts/text, pages by
// before=, and /info), from a list of posts kept newest first. Switches make it answer as Tumblr
// does when things go wrong; every call is counted. Calls are numbered from 1.
class FakeTumblrApi {
  public:
    FakeTumblrApi(std::string host, std::vector<FakePost> posts);

    int32_t Port() const { return server_.Port(); }
    // The address API v2 calls go to.
    std::string V2Address() const;
    const std::string& Host() const { return host_; }
    const std::string& Key() const { return key_; }

    void SetTumblelog(std::string tumblelog);
    void SetBlog(std::string blog);
    // Whether before=T takes the posts of time T too (true), or only older ones.
    void SetBeforeTakesItsSecond(bool inclusive);
    // Every answer goes out no sooner than ms after its request came (0, the default: at once),
    // as from a server far away; the work of making the answer counts in that time.
    void SetDelayMs(int32_t ms);
    // Posts published now, newest first, put before every other post.
    void AddNewest(const std::vector<FakePost>& posts);
    // Deletes the count oldest posts, as a blog's owner does.
    void RemoveOldest(size_t count);
    // The same just before call number `call` is answered: posts that came between two pages.
    void AddNewestAtCall(int32_t call, std::vector<FakePost> posts);

    // Call number `call` is answered 429 with the hourly limit's fields (none left, resetSeconds
    // to wait), or with its page and those fields (withPage); the limit is gone after it.
    void HourlyLimitAtCall(int32_t call, int64_t resetSeconds, bool withPage = false);
    // The answer to call number `call` says that no call is left today (with its reset); every
    // later call is answered 429 so, until ResetDailyLimit.
    void DailyLimitAfterCall(int32_t call, int64_t resetSeconds);
    void ResetDailyLimit();
    // Call number `call`'s answer stops halfway through its body: the connection is cut.
    void CutAtCall(int32_t call);
    // Every call from number fromCall on is answered with this status (401, 403, 404, ...) and an
    // errors list with this code (4012: a blog shown only to logged-in users). 0 answers again.
    void FailWith(int32_t status, int64_t errorCode = 0, int32_t fromCall = 1);

    int32_t Calls() const;
    // The targets (path and query) of the calls so far, oldest first.
    std::vector<std::string> Targets() const;

    // The photo posts (and text posts) as one file: what fetching every page should give.
    std::string WholeV1() const;
    std::string WholeV2(bool textPosts) const;
    const std::vector<FakePost>& Posts() const { return posts_; }

  private:
    LoopbackServer::Answer Answer(const std::string& request);
    LoopbackServer::Answer AnswerNow(const std::string& request);
    LoopbackServer::Answer V1Page(const std::map<std::string, std::string>& query) const;
    LoopbackServer::Answer V2Page(const std::string& kind,
                                  const std::map<std::string, std::string>& query) const;
    std::string V2Response(const std::vector<const FakePost*>& posts, size_t total) const;
    std::vector<const FakePost*> Matching(const std::string& kind, const std::string& tag) const;
    std::string LimitFields(int32_t call) const;

    std::string host_;
    std::string key_ = "key-Zq81xY03pLm7";
    std::string tumblelog_ = "<tumblelog name=\"fake\" timezone=\"US/Eastern\" title=\"Fake\"/>";
    std::string blog_ = "{\"name\":\"fake\",\"title\":\"Fake\",\"url\":\"https://fake.tumblr.com/\"}";
    bool beforeInclusive_ = true;
    std::vector<FakePost> posts_;
    std::map<int32_t, std::vector<FakePost>> arriving_;
    int32_t hourlyCall_ = 0;
    int64_t hourlyReset_ = 0;
    bool hourlyWithPage_ = false;
    int32_t dailyAfter_ = 0;
    int64_t dailyReset_ = 0;
    int32_t cutCall_ = 0;
    int32_t failStatus_ = 0;
    int64_t failCode_ = 0;
    int32_t failFrom_ = 1;
    int32_t calls_ = 0;
    std::atomic<int32_t> delayMs_{0};
    std::vector<std::string> targets_;
    mutable std::mutex mutex_;
    LoopbackServer server_; // last: it answers from the members above until it is gone
};

} // namespace ql::test
