#pragma once

#include "services/http/proxy_config.h"
#include "services/support/result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ql {

// Which web API a whole-blog fetch pages through.
enum class BlogApi {
    V1, // the read call of API v1: public blogs, no key, pages of 50, pictures up to 1280 px
    V2, // Tumblr API v2 with the user's consumer key: every post, today's sizes, pages of 20
};

// The default of the settings key "API v2 Address": where API v2 calls go.
inline constexpr const char* kDefaultV2Address = "https://api.tumblr.com";

// What one whole-blog fetch asks for.
struct BlogFetchRequest {
    BlogApi api = BlogApi::V1;
    std::string host; // the blog's host name as typed ("example.tumblr.com"); checked before use
    std::string tag;  // "" for every post of the blog
    // API v1: the first post to fetch (Start from; none: 0) and how many posts at most (Number
    // of posts; none: all the blog has).
    std::optional<int32_t> start;
    std::optional<int32_t> count;
    // API v2: text posts are fetched too (Include pictures of text posts).
    bool textPosts = false;
    // API v2: the consumer key. It goes into the calls' addresses and nowhere else: never into a
    // message, a file or a log.
    std::string apiKey;
    // API v2: scheme, host and port of the calls (the settings key "API v2 Address").
    std::string v2Address = kDefaultV2Address;
    // API v1: the port of the blog's host (80; tests use others).
    int32_t v1Port = 80;

    // The backup written: a v1 XML file, or one combined API v2 response (JSON) that the v2
    // reader reads. It is replaced only by a whole, finished backup.
    std::string output;
    // Where the fetch keeps what it fetched so far, for a resume (created when missing). A fetch
    // that finds an unfinished fetch of the same request there goes on from where it stopped.
    std::string workFolder;
    // Adds only the posts newer than the newest one output holds (output must exist). An update
    // pages from the blog's newest post whatever start and count say.
    bool update = false;
    // A kept copy's info file (BlogCopyInfoFile): written after each finished fetch with the
    // posts count and the time; "" writes none.
    std::string infoFile;

    ProxyConfig proxy;
    int32_t timeoutMs = 30000; // each call's time-out without enough progress, as for Get XML
};

// Where a fetch stands, told after every call and once a second while it waits.
struct BlogFetchProgress {
    int32_t calls = 0;       // calls made so far
    int64_t posts = 0;       // posts kept so far (of an update: the new ones)
    int64_t totalPosts = 0;  // how many posts the blog says it has; 0 while unknown
    int64_t bytes = 0;       // bytes received so far
    int64_t waitSeconds = 0; // > 0: waiting this much longer for a rate limit's reset
};

// How a finished fetch ended.
struct BlogFetchReport {
    int64_t posts = 0;    // posts in the backup written
    int64_t newPosts = 0; // posts this fetch added (all of them when not an update)
    int32_t calls = 0;
    int64_t bytes = 0;
};

// The clock and the waiting a fetch uses: the real ones by default, a test's stand-ins to wait
// out a rate limit at once.
struct BlogFetchClock {
    // Waits for the time given or until cancel is set; false when cancelled. Empty: a real wait
    // that looks at the flag every 100 ms.
    std::function<bool(std::chrono::milliseconds, const std::atomic<bool>& cancel)> wait;
    // The time now in Unix seconds, for the info file; empty: the system's clock.
    std::function<int64_t()> now;
};

// Fetches a whole blog (or one tag of it) into request.output, page after page, each post once
// by its id, newest first; the blog's pages stream to disk and memory stays small whatever the
// blog's size. A failure, a cancel or a daily limit keeps what was fetched in workFolder for the
// next fetch of the same request and leaves output as it was; the error then says so in our
// words (never a server's text, never the key). A rate limit's hourly reset is waited for
// (progress tells the wait; cancel stops it). Runs on the calling thread; progress is called
// there. A cancel gives a cancelled error whose text says what is kept.
Result<BlogFetchReport> FetchBlog(const BlogFetchRequest& request, const std::atomic<bool>& cancel,
                                  const std::function<void(const BlogFetchProgress&)>& progress,
                                  const BlogFetchClock& clock = {});

// Whether workFolder holds an unfinished fetch that the next fetch of the same request goes on
// with.
bool HasUnfinishedFetch(const std::string& workFolder);

// An API key taken out of a text that may hold it (an address in a library's words), as a guard
// wherever a fetch's text is shown: "(the API key)" stands in its place, the key's percent-encoded
// form too.
std::string WithoutKey(std::string text, const std::string& key);

} // namespace ql
