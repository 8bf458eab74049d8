#pragma once

#include "services/http/proxy_config.h"

#include "services/support/result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ql {

// What a request tells its caller while it runs. Each call may set cancel to stop the
// transfer; the request then fails with a cancelled error. Calls come from the thread that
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
// that fails stops the transfer, and Send fails with the Write's error.
class IResponseBodySink {
  public:
    virtual ~IResponseBodySink() = default;
    virtual Status Write(const char* data, size_t size) = 0;
};

// The final answer to a request. A 2xx answer's body went to the sink (or ResponseBody); the
// body of an answer with an error status (400 and up, or a 3xx without Location) was left unread,
// as was that of a proxy that refused the tunnel (CONNECT) to an https host.
struct HttpAnswer {
    int32_t status = 0;
    bool fromProxy = false; // a proxy refused the tunnel with this status; the host never answered
    // The header fields of the final answer, in the order they came: names in lower case,
    // values without the blanks around them.
    std::vector<std::pair<std::string, std::string>> headers;
    // The start of an error answer's body, up to the request's error body limit (none by
    // default): for a caller that reads a code from it. Never shown: it is the server's text.
    std::string errorBody;

    bool Ok() const { return status >= 200 && status < 300; }
    // The value of the first field of that name (in lower case); nullptr when there is none.
    const std::string* Header(std::string_view lowerName) const;
};

// An answer that is not Ok, in words a user understands: "The server answered HTTP 404 Not
// Found.", "The proxy asks for a valid user name and password (HTTP 407).", ... The server's own
// wording never reaches the text.
std::string DescribeAnswer(const HttpAnswer& answer);

// One HTTP GET, carried out synchronously on the calling thread (libcurl behind it).
class HttpRequest {
  public:
    void SetProxy(const ProxyConfig& proxy) { proxy_ = proxy; }
    const ProxyConfig& Proxy() const { return proxy_; }

    // The body goes to sink instead of ResponseBody (nullptr: back to ResponseBody). The sink
    // must outlive Send.
    void SetBodySink(IResponseBodySink* sink) { sink_ = sink; }

    // An error answer (400 and up) keeps up to this many bytes of its body in errorBody.
    void SetErrorBodyLimit(size_t bytes) { errorBodyLimit_ = bytes; }

    // For an address a document gave, not the user (a picture of a backup, fetched without a
    // click): one on this computer or a private network is refused on the first hop too, by
    // name or by where the name leads, so a backup cannot make the program reach the local
    // network's services.
    void RefuseLocalAddresses() { refuseLocal_ = true; }

    // "Quiverleaf/" and the program's version.
    static std::string MakeAgentText();

    // GET http://host:port + target (target starts with "/") with HTTP/1.1 and the agent text.
    // A host with letters outside ASCII is sent in its IDNA ASCII form. The result is the final
    // answer, whatever its status (Ok() tells whether the body came); the error is why no answer
    // came, in words a user understands ("Connection refused by blog.example.com.", "Host not
    // found: ...", "No answer within 30 seconds.", a refused redirect, the sink's refusal), or
    // a cancelled error when a callback stopped the transfer.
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
    Result<HttpAnswer> Send(const std::string& host, int32_t port, const std::string& target,
                            int32_t timeoutMs, const std::string& agent, IHTTPRequestCallback* callback);
    // The same for a whole address: http or https, an ASCII host, the query as it should be sent
    // (percent-encoded where it must be). Anything else is refused before a connection is made.
    Result<HttpAnswer> Get(const std::string& url, int32_t timeoutMs, const std::string& agent,
                           IHTTPRequestCallback* callback);

    // The body of the answer, byte for byte, when no sink was set.
    const std::string& ResponseBody() const { return body_; }

  private:
    ProxyConfig proxy_;
    Result<HttpAnswer> Perform(std::string url, const std::string& typedHost, const std::string& asciiHost,
                               int32_t timeoutMs, const std::string& agent, IHTTPRequestCallback* callback);

    IResponseBodySink* sink_ = nullptr;
    size_t errorBodyLimit_ = 0;
    bool refuseLocal_ = false;
    std::string body_;
};

} // namespace ql
