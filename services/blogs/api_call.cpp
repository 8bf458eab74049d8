/*
 * Sends the calls of a fetch within the server's rate limits and words the errors that end it.
 * ApiCaller::Send waits or gives up by the limits the last answer named; SendOnce then streams the
 * body through a PageSink into the page file, counts the call and turns error answers into
 * messages. FetchSession holds the shared progress, from which the messages tell how many posts
 * are kept. One ApiCaller has to serve a whole fetch, since it remembers the limits between calls.
 */
#include "services/blogs/api_call.h"

#include "services/http/read_request.h"
#include "services/support/text_ops.h"

#include <simdjson.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace ql::blogs {
namespace {

// The most a page may bring: a page of 50 posts is well below it, so more means the answer is not
// a page of posts.
constexpr int64_t kMaxPageBytes = 64 * 1024 * 1024;
// An error answer's body is read only for its error codes.
constexpr size_t kErrorBodyLimit = 16 * 1024;
// The code in a 404's errors of a blog that only logged-in users may see.
constexpr int64_t kDashboardOnlyCode = 4012;
// How long a limit without a reset of its own is waited for, and the most any is waited for.
constexpr int64_t kDefaultHourlyWait = 60;
// A longer reset is cut to this, after which the call is tried anyway: a reset of 7200 seconds
// waits 3600, and a further 429 starts the next wait.
constexpr int64_t kMaxHourlyWait = 3600;
// How many times in a row a call is answered "too many calls" (429) and waited for before the
// fetch stops: a server that answers nothing else would otherwise be waited for without end.
constexpr int kMostRefusalsInARow = 6;

// Carries the cancel flag into a running transfer: each callback copies its present value out, so
// a cancel is seen at the next block in either direction.
class CancelWatch final : public IHTTPRequestCallback {
  public:
    explicit CancelWatch(const std::atomic<bool>& cancel) : cancel_(cancel) {}
    void BlockSent(int64_t, int64_t, bool& cancel) override { cancel = cancel_.load(); }
    void BlockReceived(int64_t, int64_t, bool& cancel) override { cancel = cancel_.load(); }

  private:
    const std::atomic<bool>& cancel_;
};

// The answer's body, straight into the page file.
class PageSink final : public IResponseBodySink {
  public:
    explicit PageSink(const std::string& path) : path_(path) {
        // O_TRUNC empties the page of the call before, O_NOFOLLOW refuses a symbolic link as the
        // file itself, and mode 0600 keeps a newly created page readable by its owner alone. A
        // failure shows only as a negative descriptor, so Opened has to be asked before the first
        // Write.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    ~PageSink() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    PageSink(const PageSink&) = delete;
    PageSink& operator=(const PageSink&) = delete;

    Status Opened() const {
        if (fd_ < 0)
            return Error{"Can't write " + path_ + ": " + std::strerror(errno) + "."};
        return {};
    }
    Status Write(const char* data, size_t size) override {
        // Checked before anything is written, so a block that would pass the limit leaves the file
        // as it was; exactly 64 MiB still fits.
        if (written_ + static_cast<int64_t>(size) > kMaxPageBytes)
            return Error{"Tumblr's answer is larger than any page of posts; the fetch stops."};
        while (size > 0) {
            // One write may take only part of the block: of 10000 bytes with 4096 taken, the loop
            // goes on with the remaining 5904. An interrupted write is simply repeated.
            const ssize_t done = ::write(fd_, data, size);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return Error{"Can't write " + path_ + ": " + std::strerror(errno) + "."};
            data += done;
            size -= static_cast<size_t>(done);
            written_ += done;
        }
        return {};
    }
    int64_t Written() const { return written_; }

  private:
    std::string path_;
    int fd_ = -1;
    int64_t written_ = 0;
};

// The whole value has to be a non-negative number. "120" gives 120, while "-1", "1.5", an empty
// value or one too large for 64 bits gives none, the same as a missing field. A Retry-After given
// as a date therefore counts as not given.
std::optional<int64_t> HeaderNumber(const HttpAnswer& answer, std::string_view name) {
    const std::string* value = answer.Header(name);
    if (value == nullptr)
        return std::nullopt;
    int64_t number = 0;
    const char* end = value->data() + value->size();
    const auto [at, error] = std::from_chars(value->data(), end, number);
    if (error != std::errc() || at != end || number < 0)
        return std::nullopt;
    return number;
}

// Whether an error answer's body lists an error with this code ({"errors":[{"code":N},...]}).
bool HasErrorCode(const std::string& body, int64_t code) {
    // The parser reads a little past the end of its input, so the body is copied into a padded
    // buffer. A body that is no JSON, or has no errors array, lists no code.
    const simdjson::padded_string text(body);
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS)
        return false;
    simdjson::dom::array errors;
    if (root["errors"].get(errors) != simdjson::SUCCESS)
        return false;
    for (simdjson::dom::element error : errors) {
        int64_t value = 0;
        if (error["code"].get(value) == simdjson::SUCCESS && value == code)
            return true;
    }
    return false;
}

// Sleeps in slices of at most 100 ms so that a cancel is noticed soon, and measures against the
// steady clock so that a change of the system time doesn't stretch or cut the wait. A cancel wins
// even when the time is already up.
bool RealWait(std::chrono::milliseconds time, const std::atomic<bool>& cancel) {
    const auto until = std::chrono::steady_clock::now() + time;
    for (;;) {
        if (cancel.load())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(100)));
    }
}

std::string Plural(int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "The 12 posts fetched so far are kept".
std::string PostsKept(int64_t posts) {
    return "The " + Plural(posts, "post", "posts") + " fetched so far " + (posts == 1 ? "is" : "are") +
           " kept";
}

constexpr std::string_view kKeyStandIn = "(the API key)";

} // namespace

// The request, the flag and the progress function are kept by reference and have to outlive the
// session. The clock is copied, so its empty functions can be filled in with the real ones without
// touching the caller's.
FetchSession::FetchSession(const BlogFetchRequest& request, const std::atomic<bool>& cancel,
                           const std::function<void(const BlogFetchProgress&)>& progress,
                           const BlogFetchClock& clock)
    : request_(request), cancel_(cancel), progress_fn_(progress), clock_(clock) {
    if (!clock_.wait)
        clock_.wait = RealWait;
    if (!clock_.now)
        clock_.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
}

void FetchSession::Report() const {
    if (progress_fn_)
        progress_fn_(progress_);
}

// Waits in steps of one second, so 3 seconds are reported as 3, 2, 1 and then 0. The count is set
// back to 0 on a cancel too, or later progress would still show a wait. With no seconds to wait,
// it reports once and only looks at the flag.
bool FetchSession::Wait(int64_t seconds) {
    for (int64_t left = seconds; left > 0; --left) {
        progress_.waitSeconds = left;
        Report();
        if (!clock_.wait(std::chrono::seconds(1), cancel_) || cancel_.load()) {
            progress_.waitSeconds = 0;
            return false;
        }
    }
    progress_.waitSeconds = 0;
    Report();
    return !cancel_.load();
}

int64_t FetchSession::Now() const {
    return clock_.now();
}

std::string FetchSession::KeptText() const {
    return progress_.posts > 0 ? PostsKept(progress_.posts) + "; fetch again to go on." : std::string();
}

// The key is taken out after the texts are joined, since a reason passed on from the transport may
// quote the request that carried it.
Error FetchSession::Failure(const std::string& reason) const {
    const std::string kept = KeptText();
    return Error{WithoutKey(kept.empty() ? reason : reason + " " + kept, request_.apiKey)};
}

// Starts from the common cancelled error, so callers still recognise a cancel, and replaces only
// its text; that text is empty while no post has been fetched.
Error FetchSession::Cancelled() const {
    Error error = Error::Cancelled();
    error.text = KeptText();
    return error;
}

Error FetchSession::WritingCancelled() const {
    Error error = Error::Cancelled();
    const int64_t posts = progress_.posts;
    error.text = posts > 0 ? "Every page is in: the " + Plural(posts, "post", "posts") + " fetched " +
                                 (posts == 1 ? "is" : "are") + " kept; fetch again to write the backup."
                           : "Every page is in; fetch again to write the backup.";
    return error;
}

RateLimits ReadRateLimits(const HttpAnswer& answer) {
    RateLimits limits;
    limits.hourRemaining = HeaderNumber(answer, "x-ratelimit-perhour-remaining");
    limits.hourReset = HeaderNumber(answer, "x-ratelimit-perhour-reset");
    limits.dayRemaining = HeaderNumber(answer, "x-ratelimit-perday-remaining");
    limits.dayReset = HeaderNumber(answer, "x-ratelimit-perday-reset");
    limits.retryAfter = HeaderNumber(answer, "retry-after");
    return limits;
}

// Rounds up to whole minutes, so nobody is told to come back too early: 3601 seconds become 61
// minutes, "in 1 hour and 1 minute". Negative values count as 0 and, like anything up to 60
// seconds, give "in a minute".
std::string InHoursAndMinutes(int64_t seconds) {
    const int64_t minutes = (std::max<int64_t>(seconds, 0) + 59) / 60;
    if (minutes <= 1)
        return "in a minute";
    const int64_t hours = minutes / 60;
    const int64_t rest = minutes % 60;
    if (hours == 0)
        return "in " + Plural(rest, "minute", "minutes");
    if (rest == 0)
        return "in " + Plural(hours, "hour", "hours");
    return "in " + Plural(hours, "hour", "hours") + " and " + Plural(rest, "minute", "minutes");
}

ApiCaller::ApiCaller(FetchSession& session, std::string pagePath)
    : session_(session), pagePath_(std::move(pagePath)) {}

Result<HttpAnswer> ApiCaller::Send(const ApiCall& call) {
    const auto waitHour = [this](const RateLimits& limits) {
        // The hour's own reset comes first, then Retry-After, then the default. A value of 0 is
        // passed over, as it would send the next call at once: a reset of 0 with a Retry-After of
        // 30 waits 30 seconds.
        const int64_t seconds = limits.hourReset && *limits.hourReset > 0     ? *limits.hourReset
                                : limits.retryAfter && *limits.retryAfter > 0 ? *limits.retryAfter
                                                                              : kDefaultHourlyWait;
        return session_.Wait(std::min(seconds, kMaxHourlyWait));
    };
    // A limit the last answer didn't name is an empty optional, which doesn't equal 0, so the
    // first call of a fetch passes both checks. The day is looked at before the hour, because
    // waiting for the hour's reset brings no calls back when the day's are used up.
    if (last_.dayRemaining == 0)
        return DailyLimit(last_);
    if (last_.hourRemaining == 0 && !waitHour(last_))
        return session_.Cancelled();
    // Each turn sends the call once. The count starts anew with every Send, and the wait before
    // the loop is not part of it; after six refusals and their waits, no seventh call is sent.
    for (int refusals = 0;; ++refusals) {
        if (session_.CancelSet())
            return session_.Cancelled();
        if (refusals == kMostRefusalsInARow)
            return session_.Failure("Tumblr answered " + std::to_string(kMostRefusalsInARow) +
                                    " times in a row that too many calls were made (HTTP 429), also after "
                                    "waiting as it asked.");
        Result<HttpAnswer> sent = SendOnce(call);
        if (!sent)
            return sent;
        // Replaces all the limits at once, so a field this answer lacks is forgotten, not carried
        // over. A call that ends in an error returns above and leaves the earlier limits standing.
        last_ = ReadRateLimits(sent.Value());
        // Other error statuses have already become errors in SendOnce, so what passes here is a
        // page.
        if (sent.Value().status != 429)
            return sent;
        if (last_.dayRemaining == 0)
            return DailyLimit(last_);
        if (!waitHour(last_))
            return session_.Cancelled();
    }
}

Result<HttpAnswer> ApiCaller::SendOnce(const ApiCall& call) {
    // Opening the sink empties the page file before the call goes out, so a failed call doesn't
    // leave the page before it to be taken for its own. The sink closes the file when this method
    // returns, before the caller reads it.
    PageSink sink(pagePath_);
    if (Status opened = sink.Opened(); !opened)
        return session_.Failure(opened.ErrorText());
    HttpRequest request;
    request.SetProxy(session_.Request().proxy);
    request.SetBodySink(&sink);
    request.SetErrorBodyLimit(kErrorBodyLimit);
    CancelWatch watch(session_.CancelFlag());
    const int32_t timeoutMs = session_.Request().timeoutMs;
    const std::string agent = HttpRequest::MakeAgentText();
    Result<HttpAnswer> sent = call.url.empty()
                                  ? request.Send(call.host, call.port, call.target, timeoutMs, agent, &watch)
                                  : request.Get(call.url, timeoutMs, agent, &watch);
    BlogFetchProgress& progress = session_.Progress();
    // Counted before the outcome is looked at, so failed and refused calls show in the progress as
    // well, with the bytes they wrote.
    ++progress.calls;
    progress.bytes += sink.Written();
    session_.Report();
    if (!sent)
        return sent.Cancelled() ? session_.Cancelled() : session_.Failure(sent.ErrorText());
    // A 429 is let through as an answer, because Send needs its limit fields to decide how long to
    // wait.
    if (!sent.Value().Ok() && sent.Value().status != 429)
        return ErrorAnswer(sent.Value());
    return sent;
}

// Puts the time to come back inside the sentence about the kept posts, so it builds its own text
// and removes the key itself; going through Failure would tell of the kept posts twice.
Error ApiCaller::DailyLimit(const RateLimits& limits) const {
    const std::string when = limits.dayReset ? InHoursAndMinutes(*limits.dayReset) : "later";
    const int64_t kept = session_.Progress().posts;
    std::string text = "Tumblr's daily limit of calls is reached. ";
    text += kept > 0 ? PostsKept(kept) + "; fetch again " + when + " to go on." : "Fetch again " + when + ".";
    return Error{WithoutKey(std::move(text), session_.Request().apiKey)};
}

Error ApiCaller::ErrorAnswer(const HttpAnswer& answer) const {
    const std::string host = PrintableName(session_.Request().host);
    // Asked before the status, because a 403 or 404 made by a proxy says nothing about the key or
    // the blog.
    if (answer.fromProxy)
        return session_.Failure(DescribeAnswer(answer));
    switch (answer.status) {
    case 401:
        return session_.Failure(
            "Tumblr refused the API key (HTTP 401 Unauthorized). Check it under \"API key...\".");
    case 403:
        return session_.Failure("Tumblr refused to give the posts of " + host + " (HTTP 403 Forbidden).");
    case 404:
        // The same status covers a blog that exists but is hidden, which only the code in the body
        // tells apart. A body that can't be parsed falls through to the message that there is no
        // such blog.
        if (HasErrorCode(answer.errorBody, kDashboardOnlyCode))
            return session_.Failure(
                "The blog " + host +
                " is shown only to people logged in to Tumblr: its posts can't be fetched.");
        return session_.Failure("There is no blog " + host + " on Tumblr (HTTP 404 Not Found).");
    default:
        return session_.Failure(DescribeAnswer(answer));
    }
}

} // namespace ql::blogs

namespace ql {

// Removes the key both as typed and percent-encoded, the form it may take in an address. An empty
// key returns early, since an empty search text would match at every position.
std::string WithoutKey(std::string text, const std::string& key) {
    if (key.empty())
        return text;
    for (const std::string& form : {key, PercentEncode(key)}) {
        // The search goes on behind the inserted words, so a key that happens to occur in them,
        // such as "key", isn't found there again without end.
        for (size_t at = 0; (at = text.find(form, at)) != std::string::npos; at += blogs::kKeyStandIn.size())
            text.replace(at, form.size(), blogs::kKeyStandIn);
    }
    return text;
}

} // namespace ql
