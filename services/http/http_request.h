#pragma once

#include "proxy_config.h"

#include <cstdint>
#include <string>

namespace ql {

// What a request tells its caller while it runs. Each call may set cancel to stop the
// transfer; the request then fails with kFailureCancelled. Calls come from the thread that
// called Send, at least once a second while the transfer runs, also while nothing arrives.
// The byte counts are those of the current transfer; totalBytes is 0 while unknown. An
// exception thrown by a call stops the transfer as a cancel does and then leaves Send.
class IHTTPRequestCallback {
  public:
    virtual ~IHTTPRequestCallback() = default;
    virtual void BlockSent(int64_t sentBytes, int64_t totalBytes, bool& cancel) = 0;
    virtual void BlockReceived(int64_t receivedBytes, int64_t totalBytes, bool& cancel) = 0;
};

// One HTTP GET, carried out synchronously on the calling thread (libcurl behind it).
class HttpRequest {
  public:
    // FailureCode when a callback stopped the transfer.
    static constexpr int32_t kFailureCancelled = 9;

    void SetProxy(const ProxyConfig& proxy) { proxy_ = proxy; }
    const ProxyConfig& Proxy() const { return proxy_; }

    // "Quiverleaf/" and the program's version.
    static std::string MakeAgentText();

    // GET http://host:port + target (target starts with "/") with HTTP/1.1 and the agent text,
    // giving up after timeoutMs without progress. Redirects are followed (at most 5, to http
    // or https only, certificates verified). An answer with an HTTP error status (400 and up)
    // counts as failed. False when the request failed; Failed, FailureCode and the
    // description tell why.
    bool Send(const std::string& host, int32_t port, const std::string& target, int32_t timeoutMs,
              const std::string& agent, IHTTPRequestCallback* callback);

    bool Failed() const { return failed_; }
    // 0 after success; kFailureCancelled when a callback stopped it; otherwise another
    // non-zero code (libcurl's error code, or 1000 + the HTTP status for an error status).
    int32_t FailureCode() const { return failureCode_; }
    // The HTTP status of the last answer (0 when none came).
    int32_t HttpStatus() const { return httpStatus_; }
    // The body of the answer, byte for byte.
    const std::string& ResponseBody() const { return body_; }
    // The body handed over without a copy; the request holds none afterwards.
    std::string TakeResponseBody() { return std::move(body_); }
    // The failure in words a user understands ("" after success): "Connection refused by
    // blog.example.com.", "Host not found: ...", "No answer within 30 seconds.",
    // "The server answered HTTP 404 Not Found.", ...
    const std::string& FailureText() const { return failureText_; }

  private:
    ProxyConfig proxy_;
    bool failed_ = false;
    int32_t failureCode_ = 0;
    int32_t httpStatus_ = 0;
    std::string body_;
    std::string failureText_;
};

// The failure of request's last Send, described for the user.
std::string DescribeRequestFailure(const HttpRequest& request);

} // namespace ql
