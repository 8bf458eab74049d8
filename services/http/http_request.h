#pragma once

#include "proxy_config.h"

#include <support/result.h>

#include <cstddef>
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

// Where a request puts the body of the final answer, piece by piece as it arrives, on the
// thread that called Send; the bodies of redirects and error answers never come here. A Write
// that fails stops the transfer, and Send fails with kFailureBodyNotKept and the error's text.
class IResponseBodySink {
  public:
    virtual ~IResponseBodySink() = default;
    virtual Status Write(const char* data, size_t size) = 0;
};

// One HTTP GET, carried out synchronously on the calling thread (libcurl behind it).
class HttpRequest {
  public:
    // FailureCode when a callback stopped the transfer.
    static constexpr int32_t kFailureCancelled = 9;
    // FailureCode when the body sink refused a piece (libcurl's code for a failed write).
    static constexpr int32_t kFailureBodyNotKept = 23;
    // FailureCode when a redirect was not followed (where it pointed is not allowed).
    static constexpr int32_t kFailureRedirectRefused = 2001;

    void SetProxy(const ProxyConfig& proxy) { proxy_ = proxy; }
    const ProxyConfig& Proxy() const { return proxy_; }

    // The body goes to sink instead of ResponseBody (nullptr: back to ResponseBody). The sink
    // must outlive Send.
    void SetBodySink(IResponseBodySink* sink) { sink_ = sink; }

    // "Quiverleaf/" and the program's version.
    static std::string MakeAgentText();

    // GET http://host:port + target (target starts with "/") with HTTP/1.1 and the agent text.
    // A host with letters outside ASCII is sent in its IDNA ASCII form. An answer with an
    // HTTP error status (400 and up) counts as failed. False when the request failed; Failed,
    // FailureCode and the description tell why.
    //
    // Time: connecting may take timeoutMs; then the transfer fails when nothing arrives for
    // timeoutMs ("No answer within ...") or when less than 100 bytes a second arrive for that
    // long (a server that drips its answer). 0 leaves libcurl's defaults.
    //
    // Redirects are followed at most 5 times, to http and https only, certificates verified.
    // Every hop goes through the proxy of the first request: one that the proxy settings would
    // send another way (no_proxy, or no proxy for https) is refused. A redirect that leads to
    // this computer or a private network (loopback, private, link-local, unique-local) is
    // refused unless the first host was itself such an address; where no proxy is used, the
    // address actually connected to is checked, so a name that resolves there is caught too.
    bool Send(const std::string& host, int32_t port, const std::string& target, int32_t timeoutMs,
              const std::string& agent, IHTTPRequestCallback* callback);

    bool Failed() const { return failed_; }
    // 0 after success; kFailureCancelled when a callback stopped it; otherwise another
    // non-zero code (libcurl's error code, or 1000 + the HTTP status for an error status).
    int32_t FailureCode() const { return failureCode_; }
    // The HTTP status of the last answer (0 when none came).
    int32_t HttpStatus() const { return httpStatus_; }
    // Whether the proxy asked for a login (HTTP 407, also to a tunnel for https).
    bool ProxyAskedForLogin() const { return proxyAskedForLogin_; }
    // The body of the answer, byte for byte, when no sink was set.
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
    bool proxyAskedForLogin_ = false;
    IResponseBodySink* sink_ = nullptr;
    std::string body_;
    std::string failureText_;
};

// The failure of request's last Send, described for the user.
std::string DescribeRequestFailure(const HttpRequest& request);

} // namespace ql
