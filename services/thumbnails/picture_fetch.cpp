/*
 * Downloads one picture into memory under a size limit and a time limit. FetchPicture checks the
 * scheme, then gives the request a sink that collects the body and a callback that watches
 * progress. The two share the sink's too-large mark, which either can set; the watch stops the
 * transfer on that mark, on the caller's cancel or on a passed deadline. After the request
 * returns, the marks are read before its own result, so that the error names the real cause.
 */
#include "services/thumbnails/picture_fetch.h"

#include "services/http/http_request.h"

#include <cctype>
#include <chrono>

namespace ql {
namespace {

std::string MegabytesText(int64_t bytes) {
    // Rounded up: 20971520 bytes give 20 MB, one byte more gives 21 MB.
    return std::to_string((bytes + 1024 * 1024 - 1) / (1024 * 1024)) + " MB";
}

// The body in memory, refused past the limit.
class LimitedSink final : public IResponseBodySink {
  public:
    explicit LimitedSink(int64_t maxBytes) : maxBytes_(maxBytes) {}
    Status Write(const char* data, size_t size) override {
        // Tested before appending, so the body never grows past the limit; a body of exactly
        // maxBytes_ still fits.
        if (int64_t(body_.size() + size) > maxBytes_) {
            tooLarge_ = true;
            return Error{"The picture is larger than " + MegabytesText(maxBytes_) + "."};
        }
        body_.append(data, size);
        return {};
    }
    std::string& Body() { return body_; }
    bool TooLarge() const { return tooLarge_; }
    void SetTooLarge() { tooLarge_ = true; }

  private:
    int64_t maxBytes_;
    std::string body_;
    bool tooLarge_ = false;
};

// Stops the transfer on a cancel, an announced size over the limit, or the whole time running out.
class Watch final : public IHTTPRequestCallback {
  public:
    Watch(const std::atomic<bool>& cancel, LimitedSink& sink, const PictureFetchLimits& limits)
        : cancel_(cancel), sink_(sink), maxBytes_(limits.maxBytes),
          deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.wholeMs)) {}
    void BlockSent(int64_t, int64_t, bool& cancel) override { cancel = Stop(); }
    void BlockReceived(int64_t, int64_t totalBytes, bool& cancel) override {
        if (totalBytes > maxBytes_)
            sink_.SetTooLarge();
        cancel = Stop();
    }
    bool TimedOut() const { return timedOut_; }

  private:
    bool Stop() {
        // The deadline counts from the watch's construction, on a clock that changes of the system
        // time do not move. It is compared only when the request reports a block.
        if (std::chrono::steady_clock::now() > deadline_)
            timedOut_ = true;
        return cancel_.load() || sink_.TooLarge() || timedOut_;
    }
    const std::atomic<bool>& cancel_;
    LimitedSink& sink_;
    int64_t maxBytes_;
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;
};

} // namespace

Result<std::string> FetchPicture(const std::string& url, const ProxyConfig& proxy,
                                 const PictureFetchLimits& limits, const std::atomic<bool>& cancel) {
    std::string scheme = url.substr(0, url.find(':'));
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (url.find("://") != scheme.size() || (scheme != "http" && scheme != "https"))
        return Error{"Only pictures at http or https addresses are shown."};
    LimitedSink sink(limits.maxBytes);
    Watch watch(cancel, sink, limits);
    HttpRequest request;
    request.SetProxy(proxy);
    request.SetBodySink(&sink);
    request.RefuseLocalAddresses(); // the backup named the address, not the user
    const Result<HttpAnswer> sent = request.Get(url, limits.timeoutMs, HttpRequest::MakeAgentText(), &watch);
    // The reasons of our own come first: the request only saw a cancel.
    if (sink.TooLarge())
        return Error{"The picture is larger than " + MegabytesText(limits.maxBytes) + "."};
    if (watch.TimedOut())
        return Error{"The picture did not arrive within " + std::to_string(limits.wholeMs / 1000) +
                     " seconds."};
    if (!sent)
        return sent.GetError();
    if (!sent.Value().Ok())
        return Error{DescribeAnswer(sent.Value())};
    if (sink.Body().empty())
        return Error{"The server sent an empty picture."};
    return std::move(sink.Body());
}

} // namespace ql
