#pragma once

#include "services/blogs/blog_fetch.h"
#include "services/http/http_request.h"
#include "services/support/result.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ql::blogs {

// What one run of a fetch shares: the request, the cancel flag, the progress told and the clock.
class FetchSession {
  public:
    FetchSession(const BlogFetchRequest& request, const std::atomic<bool>& cancel,
                 const std::function<void(const BlogFetchProgress&)>& progress, const BlogFetchClock& clock);

    const BlogFetchRequest& Request() const { return request_; }
    const std::atomic<bool>& CancelFlag() const { return cancel_; }
    bool CancelSet() const { return cancel_.load(); }

    BlogFetchProgress& Progress() { return progress_; }
    const BlogFetchProgress& Progress() const { return progress_; }
    void Report() const;
    // Waits this many seconds, telling what is left once a second; false when cancelled.
    bool Wait(int64_t seconds);
    int64_t Now() const;

    // The error a fetch ends with: the reason, then what is kept for the next fetch.
    Error Failure(const std::string& reason) const;
    // A cancel, whose text says what is kept.
    Error Cancelled() const;
    // A cancel once every page is in, while the backup is written: the same, with nothing left
    // to fetch.
    Error WritingCancelled() const;
    // "The N posts fetched so far are kept; fetch again to go on.", or "" while none is.
    std::string KeptText() const;

  private:
    const BlogFetchRequest& request_;
    const std::atomic<bool>& cancel_;
    const std::function<void(const BlogFetchProgress&)>& progress_fn_;
    BlogFetchClock clock_;
    BlogFetchProgress progress_;
};

// One call: API v1 calls go to the blog's host and port, API v2 calls to a whole address.
struct ApiCall {
    std::string url;  // API v2
    std::string host; // API v1
    int32_t port = 80;
    std::string target;
};

// What an answer said of the calls left (the X-Ratelimit-* fields); none where it said nothing.
struct RateLimits {
    std::optional<int64_t> hourRemaining;
    std::optional<int64_t> hourReset; // seconds
    std::optional<int64_t> dayRemaining;
    std::optional<int64_t> dayReset; // seconds
    std::optional<int64_t> retryAfter;
};

RateLimits ReadRateLimits(const HttpAnswer& answer);

// Sends the calls of one fetch, one after the other, each answer's body streaming into the page
// file (replaced by each call).
class ApiCaller {
  public:
    ApiCaller(FetchSession& session, std::string pagePath);

    // Sends the call and gives its answer when it brought a page (2xx). Where the last answer, or
    // a 429, says that no call is left this hour, the hour's reset is waited for and the same
    // call sent (again); no call left today, an error answer, a failure or a cancel end the fetch
    // with their error.
    Result<HttpAnswer> Send(const ApiCall& call);

  private:
    Result<HttpAnswer> SendOnce(const ApiCall& call);
    Error DailyLimit(const RateLimits& limits) const;
    Error ErrorAnswer(const HttpAnswer& answer) const;

    FetchSession& session_;
    std::string pagePath_;
    RateLimits last_; // what the last answer said
};

// "in 3 hours and 20 minutes", "in 45 minutes", "in a minute".
std::string InHoursAndMinutes(int64_t seconds);

} // namespace ql::blogs
