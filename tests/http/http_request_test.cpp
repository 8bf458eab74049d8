#include "loopback_server.h"

#include <app_info.h>
#include <http/http_request.h>
#include <support/text_ops.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace ql {
namespace {

using test::LoopbackServer;
using test::RequestLine;
using Clock = std::chrono::steady_clock;

constexpr int32_t kTimeoutMs = 30000;

// Records what the request reports; cancels once told to, from any thread.
class RecordingCallback : public IHTTPRequestCallback {
  public:
    void BlockSent(int64_t, int64_t, bool& cancel) override { cancel = cancel_; }
    void BlockReceived(int64_t receivedBytes, int64_t, bool& cancel) override {
        ++calls_;
        lastReceived_ = receivedBytes;
        cancel = cancel_;
    }
    void RequestCancel() { cancel_ = true; }
    int Calls() const { return calls_; }
    int64_t LastReceived() const { return lastReceived_; }

  private:
    std::atomic<bool> cancel_ = false;
    std::atomic<int> calls_ = 0;
    std::atomic<int64_t> lastReceived_ = 0;
};

// Sets an environment variable (or removes it, for nullopt) and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void Set(const std::optional<std::string>& value) {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

// Straight to the server, whatever proxy the environment running the tests names.
HttpRequest DirectRequest() {
    HttpRequest request;
    ProxyConfig direct;
    direct.mode = ProxyConfig::Mode::None;
    request.SetProxy(direct);
    return request;
}

bool GetFromLoopback(HttpRequest& request, int32_t port, const std::string& target = "/",
                     IHTTPRequestCallback* callback = nullptr, int32_t timeoutMs = kTimeoutMs) {
    return request.Send("127.0.0.1", port, target, timeoutMs, HttpRequest::MakeAgentText(), callback);
}

std::string HeaderLine(const std::string& name, const std::string& value) {
    return "\r\n" + name + ": " + value + "\r\n";
}

TEST(HttpRequestTest, ReceivesBodiesByteForByte) {
    std::string everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte += static_cast<char>(c);
    std::string large(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 7919 + i / 4096) & 0xFF);

    struct Case {
        const char* name;
        std::string body;
        bool withLength;
    };
    const Case cases[] = {
        {"every byte value", everyByte, true},
        {"several megabytes", large, true},
        {"no Content-Length, ends with the connection", large, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(
            [&](const std::string&) { return LoopbackServer::Respond("200 OK", c.body, "", c.withLength); });
        HttpRequest request = DirectRequest();
        RecordingCallback callback;
        ASSERT_TRUE(GetFromLoopback(request, server.Port(), "/", &callback)) << request.FailureText();
        EXPECT_FALSE(request.Failed());
        EXPECT_EQ(request.FailureCode(), 0);
        EXPECT_EQ(request.FailureText(), "");
        EXPECT_EQ(request.HttpStatus(), 200);
        EXPECT_EQ(request.ResponseBody().size(), c.body.size());
        EXPECT_TRUE(request.ResponseBody() == c.body);
        EXPECT_GT(callback.Calls(), 0);
        EXPECT_EQ(callback.LastReceived(), static_cast<int64_t>(c.body.size()));
    }
}

TEST(HttpRequestTest, ServerSeesRequestLineAndHeaders) {
    EXPECT_EQ(HttpRequest::MakeAgentText(),
              "Quiverleaf/" + FormatVersion(kVersionMajor, kVersionMinor, kVersionRevision));

    // Characters a request line cannot carry arrive percent-encoded, not cut off or refused.
    const std::pair<std::string, std::string> cases[] = {
        {"/api/read?filter=text&type=photo", "GET /api/read?filter=text&type=photo HTTP/1.1"},
        {"/api/read?tagged=a b#c\"\xC3\xA9&num=5", "GET /api/read?tagged=a%20b%23c%22%C3%A9&num=5 HTTP/1.1"},
        {"api/read", "GET /api/read HTTP/1.1"},
    };
    for (const auto& [target, requestLine] : cases) {
        SCOPED_TRACE(target);
        LoopbackServer server(
            [](const std::string&) { return LoopbackServer::Respond("200 OK", "<tumblr/>"); });
        HttpRequest request = DirectRequest();
        ASSERT_TRUE(GetFromLoopback(request, server.Port(), target)) << request.FailureText();
        ASSERT_EQ(server.Requests().size(), 1u);
        const std::string seen = server.Requests().front();
        EXPECT_EQ(RequestLine(seen), requestLine);
        EXPECT_NE(seen.find(HeaderLine("Host", "127.0.0.1:" + std::to_string(server.Port()))),
                  std::string::npos)
            << seen;
        EXPECT_NE(seen.find(HeaderLine("User-Agent", HttpRequest::MakeAgentText())), std::string::npos)
            << seen;
        EXPECT_EQ(seen.find("Accept-Encoding"), std::string::npos)
            << "the body must come as the server has it";
    }
}

TEST(HttpRequestTest, ErrorStatusFailsWithItsReason) {
    const struct {
        const char* statusLineRest;
        int32_t code;
        const char* text;
    } cases[] = {
        {"404 Not Found", 1404, "The server answered HTTP 404 Not Found."},
        {"503 ", 1503, "The server answered HTTP 503 Service Unavailable."},
        {"599 Odd\x01 Thing", 1599, "The server answered HTTP 599 Odd Thing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statusLineRest);
        LoopbackServer server([&](const std::string&) {
            return LoopbackServer::Respond(c.statusLineRest, "<html>sorry</html>");
        });
        HttpRequest request = DirectRequest();
        EXPECT_FALSE(GetFromLoopback(request, server.Port()));
        EXPECT_TRUE(request.Failed());
        EXPECT_EQ(request.FailureCode(), c.code);
        EXPECT_EQ(request.HttpStatus(), c.code - 1000);
        EXPECT_EQ(request.FailureText(), c.text);
        EXPECT_EQ(DescribeRequestFailure(request), c.text);
    }
}

TEST(HttpRequestTest, RefusedConnectionNamesServerOrProxy) {
    const int32_t port = test::ClosedLoopbackPort();
    const std::string where = "127.0.0.1:" + std::to_string(port);
    HttpRequest request = DirectRequest();
    EXPECT_FALSE(GetFromLoopback(request, port));
    EXPECT_TRUE(request.Failed());
    EXPECT_EQ(request.FailureCode(), 7) << "libcurl's code for a failed connect";
    EXPECT_EQ(request.HttpStatus(), 0);
    EXPECT_EQ(request.FailureText(), "Connection refused by " + where + ".");

    ProxyConfig deadProxy;
    deadProxy.mode = ProxyConfig::Mode::Manual;
    deadProxy.host = "127.0.0.1";
    deadProxy.port = port;
    request.SetProxy(deadProxy);
    EXPECT_FALSE(
        request.Send("blog.example.com", 80, "/", kTimeoutMs, HttpRequest::MakeAgentText(), nullptr));
    EXPECT_EQ(request.FailureText(), "Connection refused by the proxy " + where + ".");
}

TEST(HttpRequestTest, StalledTransferStopsSoonAfterCancel) {
    LoopbackServer server([](const std::string&) { return LoopbackServer::Stall(); });
    HttpRequest request = DirectRequest();
    RecordingCallback callback;
    std::atomic<Clock::rep> cancelledAt = 0;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the transfer is waiting by now
        cancelledAt = Clock::now().time_since_epoch().count();
        callback.RequestCancel();
    });
    const bool sent = GetFromLoopback(request, server.Port(), "/", &callback);
    const Clock::duration sinceCancel = Clock::now().time_since_epoch() - Clock::duration(cancelledAt.load());
    canceller.join();

    EXPECT_FALSE(sent);
    EXPECT_EQ(request.FailureCode(), HttpRequest::kFailureCancelled);
    EXPECT_EQ(request.FailureText(), "Stopped.");
    EXPECT_EQ(request.ResponseBody(), "");
    EXPECT_LT(sinceCancel, std::chrono::milliseconds(1500));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpRequestTest, StalledTransferTimesOut) {
    LoopbackServer server([](const std::string&) { return LoopbackServer::Stall(); });
    HttpRequest request = DirectRequest();
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(GetFromLoopback(request, server.Port(), "/", nullptr, 1000));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(request.FailureCode(), 28) << "libcurl's code for a time-out";
    EXPECT_EQ(request.FailureText(), "No answer within 1 second.");
}

TEST(HttpRequestTest, FollowsRedirectToAnotherServer) {
    LoopbackServer target([](const std::string&) { return LoopbackServer::Respond("200 OK", "<moved/>"); });
    LoopbackServer origin([&](const std::string&) {
        return LoopbackServer::Redirect("http://127.0.0.1:" + std::to_string(target.Port()) + "/next?x=1");
    });
    HttpRequest request = DirectRequest();
    ASSERT_TRUE(GetFromLoopback(request, origin.Port(), "/first")) << request.FailureText();
    EXPECT_EQ(request.ResponseBody(), "<moved/>");
    EXPECT_EQ(request.HttpStatus(), 200);
    ASSERT_EQ(target.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(target.Requests().front()), "GET /next?x=1 HTTP/1.1");
}

TEST(HttpRequestTest, RedirectsOutsideHttpOrTooManyFail) {
    LoopbackServer looping([](const std::string&) { return LoopbackServer::Redirect("/again"); });
    HttpRequest request = DirectRequest();
    EXPECT_FALSE(GetFromLoopback(request, looping.Port()));
    EXPECT_EQ(request.FailureText(), "The server redirected more than 5 times.");
    EXPECT_EQ(looping.Requests().size(), 6u);

    LoopbackServer toFtp(
        [](const std::string&) { return LoopbackServer::Redirect("ftp://127.0.0.1/backup.xml"); });
    request = DirectRequest();
    EXPECT_FALSE(GetFromLoopback(request, toFtp.Port()));
    EXPECT_EQ(request.FailureText(), "The server redirected to an address that is neither http nor https.");
}

TEST(HttpRequestTest, RedirectToHttpsIsAttemptedSecurely) {
    // A plain server where the redirect expects TLS: the client's hello arrives, the
    // handshake fails, and the failure says the secure connection did.
    LoopbackServer plain([](const std::string&) { return LoopbackServer::Answer{}; });
    LoopbackServer origin([&](const std::string&) {
        return LoopbackServer::Redirect("https://127.0.0.1:" + std::to_string(plain.Port()) + "/");
    });
    HttpRequest request = DirectRequest();
    EXPECT_FALSE(GetFromLoopback(request, origin.Port()));
    EXPECT_EQ(request.FailureText().rfind("The secure connection failed: ", 0), 0u) << request.FailureText();
    ASSERT_EQ(plain.Requests().size(), 1u);
    EXPECT_EQ(plain.Requests().front().substr(0, 1), "\x16") << "a TLS handshake record";
}

// A proxy on the loopback address answers absolute-form requests for any host, so a request
// for blog.example.com on port 80 needs neither the network nor a privileged port.
LoopbackServer::Answer ProxyAnswer(const std::string& request) {
    // "ann:secret" in Base64
    if (request.find(HeaderLine("Proxy-Authorization", "Basic YW5uOnNlY3JldA==")) == std::string::npos)
        return LoopbackServer::Respond("407 Proxy Authentication Required", "login first",
                                       "Proxy-Authenticate: Basic realm=\"test\"\r\n");
    return LoopbackServer::Respond("200 OK", "<via-proxy/>");
}

TEST(HttpRequestTest, ManualProxyCarriesRequestWithItsLogin) {
    LoopbackServer proxy(ProxyAnswer);
    const ScopedEnv noProxy("no_proxy", "*"); // a proxy given by hand takes every request
    ProxyConfig config;
    config.mode = ProxyConfig::Mode::Manual;
    config.kind = ProxyConfig::Kind::Http;
    config.host = "127.0.0.1";
    config.port = proxy.Port();
    config.user = "ann";

    config.password = "secret";
    HttpRequest request;
    request.SetProxy(config);
    ASSERT_TRUE(request.Send("blog.example.com", 80, "/api/read?filter=text&type=photo", kTimeoutMs,
                             HttpRequest::MakeAgentText(), nullptr))
        << request.FailureText();
    EXPECT_EQ(request.ResponseBody(), "<via-proxy/>");
    ASSERT_FALSE(proxy.Requests().empty());
    const std::string seen = proxy.Requests().back();
    EXPECT_EQ(RequestLine(seen), "GET http://blog.example.com/api/read?filter=text&type=photo HTTP/1.1");
    EXPECT_NE(seen.find(HeaderLine("Host", "blog.example.com")), std::string::npos) << seen;

    config.password = "wrong";
    request.SetProxy(config);
    EXPECT_FALSE(
        request.Send("blog.example.com", 80, "/", kTimeoutMs, HttpRequest::MakeAgentText(), nullptr));
    EXPECT_EQ(request.FailureCode(), 1407);
    EXPECT_EQ(request.FailureText(),
              "The proxy asks for a valid user name and password (HTTP 407 Proxy Authentication Required).");
}

TEST(HttpRequestTest, EnvironmentProxyIsUsedOnlyInSystemMode) {
    LoopbackServer proxy(
        [](const std::string&) { return LoopbackServer::Respond("200 OK", "<via-proxy/>"); });
    LoopbackServer direct([](const std::string&) { return LoopbackServer::Respond("200 OK", "<direct/>"); });
    const ScopedEnv httpProxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()));
    const ScopedEnv noProxy("no_proxy", std::nullopt);
    const ScopedEnv noProxyUpper("NO_PROXY", std::nullopt);

    HttpRequest request = DirectRequest();
    ASSERT_TRUE(GetFromLoopback(request, direct.Port())) << request.FailureText();
    EXPECT_EQ(request.ResponseBody(), "<direct/>");
    EXPECT_TRUE(proxy.Requests().empty());

    HttpRequest systemRequest; // the system proxy is the default
    ASSERT_TRUE(systemRequest.Send("blog.example.com", 80, "/api/read", kTimeoutMs,
                                   HttpRequest::MakeAgentText(), nullptr))
        << systemRequest.FailureText();
    EXPECT_EQ(systemRequest.ResponseBody(), "<via-proxy/>");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(proxy.Requests().front()), "GET http://blog.example.com/api/read HTTP/1.1");
}

} // namespace
} // namespace ql
