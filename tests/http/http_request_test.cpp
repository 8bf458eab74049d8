/*
 * Runs HttpRequest against small servers on the loopback address and checks both ends: what the
 * caller is told and what the server received. A typical test starts a LoopbackServer with a
 * handler that turns a request's text into an answer, sends through a direct or proxied request,
 * and compares Told() and ResponseBody() with the server's Requests(). Hosts such as
 * blog.example.com are reached through a loopback proxy, so their names need no lookup here. Tests
 * that depend on proxy variables set or clear them before sending, since the surrounding
 * environment could otherwise change the route.
 */
#include "tests/http/loopback_server.h"
#include "tests/http/scoped_env.h"

#include "services/app_info.h"
#include "services/http/http_request.h"
#include "services/support/text_ops.h"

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
using test::ScopedEnv;
using Clock = std::chrono::steady_clock;

// A ceiling, not a delay: a request that gets its answer ends at once. The two tests that wait for
// a timeout pass shorter values of their own.
constexpr int32_t kTimeoutMs = 30000;

// Records what the request reports; cancels once told to, from any thread.
class RecordingCallback : public IHTTPRequestCallback {
  public:
    // Passes the cancel flag on but counts nothing, so Calls() and LastReceived() speak of
    // received data alone.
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
    // Atomic because the cancel test sets it from a second thread while the request's callbacks
    // read it.
    std::atomic<bool> cancel_ = false;
    std::atomic<int> calls_ = 0;
    std::atomic<int64_t> lastReceived_ = 0;
};

// Straight to the server, whatever proxy the environment running the tests names.
HttpRequest DirectRequest() {
    HttpRequest request;
    ProxyConfig direct;
    direct.mode = ProxyConfig::Mode::None;
    request.SetProxy(direct);
    return request;
}

// What the caller of a Send is told: why no answer came, or an answer that is no success described
// ("" for a success).
std::string Told(const Result<HttpAnswer>& sent) {
    // There are two kinds of failure: a Result without a value means no answer came, while a 404
    // is a Result with a value whose Ok() is false. Telling them apart here lets the tests compare
    // one text for both.
    if (!sent)
        return sent.ErrorText();
    return sent.Value().Ok() ? "" : DescribeAnswer(sent.Value());
}

// Whether the answer came and was a success.
bool Succeeded(const Result<HttpAnswer>& sent) {
    return sent && sent.Value().Ok();
}

// The request stays with the caller, so its ResponseBody() can be read after the Send.
Result<HttpAnswer> GetFromLoopback(HttpRequest& request, int32_t port, const std::string& target = "/",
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
    // The odd 17 bytes keep the size off any round block size. The first term of the pattern
    // repeats every 256 bytes and the second adds one for each 4096, so byte 0 is 0 and byte 4096
    // is 1: a block lost or swapped with its neighbour changes the content.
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
        const Result<HttpAnswer> sent = GetFromLoopback(request, server.Port(), "/", &callback);
        ASSERT_TRUE(Succeeded(sent)) << Told(sent);
        EXPECT_EQ(sent.Value().status, 200);
        EXPECT_EQ(request.ResponseBody().size(), c.body.size());
        // EXPECT_TRUE on the comparison keeps a mismatch from printing megabytes of binary data;
        // the size check before it gives the readable hint.
        EXPECT_TRUE(request.ResponseBody() == c.body);
        EXPECT_GT(callback.Calls(), 0);
        // The last report has to carry the full count, also in the case without a Content-Length,
        // where the total is not known beforehand.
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
    // A raw space would end the target early and a raw # would begin a fragment, which is not
    // sent, so both are escaped. The two UTF-8 bytes of the accented letter become %C3%A9, while ?
    // and & stay as they are, and a target without its leading slash gets one.
    for (const auto& [target, requestLine] : cases) {
        SCOPED_TRACE(target);
        LoopbackServer server(
            [](const std::string&) { return LoopbackServer::Respond("200 OK", "<tumblr/>"); });
        HttpRequest request = DirectRequest();
        const Result<HttpAnswer> sent = GetFromLoopback(request, server.Port(), target);
        ASSERT_TRUE(Succeeded(sent)) << Told(sent);
        ASSERT_EQ(server.Requests().size(), 1u);
        const std::string seen = server.Requests().front();
        EXPECT_EQ(RequestLine(seen), requestLine);
        // The port belongs in the Host header here because it is not the default one of http.
        EXPECT_NE(seen.find(HeaderLine("Host", "127.0.0.1:" + std::to_string(server.Port()))),
                  std::string::npos)
            << seen;
        EXPECT_NE(seen.find(HeaderLine("User-Agent", HttpRequest::MakeAgentText())), std::string::npos)
            << seen;
        EXPECT_EQ(seen.find("Accept-Encoding"), std::string::npos)
            << "the body must come as the server has it";
    }
}

// The status is described in our words; the server's own phrase never reaches a message.
TEST(HttpRequestTest, ErrorStatusFailsWithTheStandardPhraseOnly) {
    // The table's code is the status plus 1000, taken off again below: 1404 stands for 404. Status
    // 599 has no standard phrase, so its message ends after the number, and the 304 is described
    // like an error because it has no address to follow.
    const struct {
        const char* statusLineRest;
        int32_t code;
        const char* text;
    } cases[] = {
        {"404 Not Found", 1404, "The server answered HTTP 404 Not Found."},
        {"404 Nope", 1404, "The server answered HTTP 404 Not Found."},
        {"503 Please re-enter your password at http://evil.example/login to go on reading this blog", 1503,
         "The server answered HTTP 503 Service Unavailable."},
        {"599 Odd\x01 Thing", 1599, "The server answered HTTP 599."},
        {"304 Not Modified", 1304, "The server answered HTTP 304 Not Modified."}, // no Location
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statusLineRest);
        LoopbackServer server([&](const std::string&) {
            return LoopbackServer::Respond(c.statusLineRest, "<html>sorry</html>");
        });
        HttpRequest request = DirectRequest();
        const Result<HttpAnswer> sent = GetFromLoopback(request, server.Port());
        // The Result must hold a value even for a 404 or 503; just Ok() tells that it is no
        // success. Callers that test the Result alone would take an error page for a success.
        ASSERT_TRUE(sent) << "an error answer is an answer: " << sent.ErrorText();
        EXPECT_FALSE(sent.Value().Ok());
        EXPECT_EQ(sent.Value().status, c.code - 1000);
        EXPECT_EQ(DescribeAnswer(sent.Value()), c.text);
        EXPECT_EQ(request.ResponseBody(), "") << "nothing of an error answer is kept";
    }
}

// libcurl gives up on a header line or a whole header beyond its limits; that is the server's
// doing and said so, not a shortage of memory or a broken connection.
TEST(HttpRequestTest, AnAnswerWithTooLongAHeaderFailsWithItsOwnMessage) {
    // Each of these lines is about 1 kB, far shorter than the single lines of 1 MB in the other
    // cases, but together they come to about 1 MB. This case is thus about the size of the header
    // as a whole.
    std::string manyLines;
    for (int i = 0; i < 1000; ++i)
        manyLines += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'f') + "\r\n";
    const std::pair<const char*, LoopbackServer::Answer> cases[] = {
        {"a header line of 1 MB",
         LoopbackServer::Respond("200 OK", "<tumblr/>", "X-Big: " + std::string(1 << 20, 'b') + "\r\n")},
        {"a status line of 1 MB", LoopbackServer::Respond("200 " + std::string(1 << 20, 'O'), "<tumblr/>")},
        {"a thousand lines of 1 kB", LoopbackServer::Respond("200 OK", "<tumblr/>", manyLines)},
    };
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        // The init-capture gives the lambda a reference of its own to the structured binding,
        // which can't be captured directly before C++20. The table outlives the server, so the
        // reference stays valid.
        LoopbackServer server([&answer = answer](const std::string&) { return answer; });
        HttpRequest request = DirectRequest();
        const Result<HttpAnswer> sent = GetFromLoopback(request, server.Port());
        EXPECT_FALSE(Succeeded(sent));
        EXPECT_EQ(sent.ErrorText(), "The header of the server's answer is too long.");
    }
}

TEST(HttpRequestTest, RefusedConnectionNamesServerOrProxy) {
    const int32_t port = test::ClosedLoopbackPort();
    const std::string where = "127.0.0.1:" + std::to_string(port);
    HttpRequest request = DirectRequest();
    Result<HttpAnswer> sent = GetFromLoopback(request, port);
    EXPECT_FALSE(Succeeded(sent));
    EXPECT_EQ(Told(sent), "Connection refused by " + where + ".");

    // The same closed port now plays the proxy, so the two messages differ just in whom they
    // blame. The user must learn that the proxy is at fault and not the blog's server, which was
    // never reached.
    ProxyConfig deadProxy;
    deadProxy.mode = ProxyConfig::Mode::Manual;
    deadProxy.host = "127.0.0.1";
    deadProxy.port = port;
    request.SetProxy(deadProxy);
    sent = request.Send("blog.example.com", 80, "/", kTimeoutMs, HttpRequest::MakeAgentText(), nullptr);
    EXPECT_FALSE(Succeeded(sent));
    EXPECT_EQ(Told(sent), "Connection refused by the proxy " + where + ".");
}

TEST(HttpRequestTest, StalledTransferStopsSoonAfterCancel) {
    LoopbackServer server([](const std::string&) { return LoopbackServer::Stall(); });
    HttpRequest request = DirectRequest();
    RecordingCallback callback;
    // Holds the steady clock's ticks, as a plain number can be shared between the threads. It
    // starts at 0 so that a request which ends before the cancel gives a huge difference below and
    // fails the time check.
    std::atomic<Clock::rep> cancelledAt = 0;
    std::thread canceller([&] {
        // The transfer is waiting once the server holds its request; a request that never comes
        // ends in the request's own timeout, and the checks below fail.
        const auto giveUpAt = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
        while (server.Requests().empty() && Clock::now() < giveUpAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The time is stored before the cancel is requested; the other way round, the request
        // could end and read the time while it is still 0.
        cancelledAt = Clock::now().time_since_epoch().count();
        callback.RequestCancel();
    });
    const Result<HttpAnswer> sent = GetFromLoopback(request, server.Port(), "/", &callback);
    const Clock::duration sinceCancel = Clock::now().time_since_epoch() - Clock::duration(cancelledAt.load());
    // A std::thread destroyed before it is joined ends the program, so no ASSERT, which would
    // return early, may stand between its start and this line.
    canceller.join();

    EXPECT_TRUE(sent.Cancelled());
    EXPECT_EQ(request.ResponseBody(), "");
    // On an idle transfer libcurl calls its progress function about once a second, so a cancel can
    // take that long to be noticed; the limit leaves half a second more.
    EXPECT_LT(sinceCancel, std::chrono::milliseconds(1500));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpRequestTest, StalledTransferTimesOut) {
    LoopbackServer server([](const std::string&) { return LoopbackServer::Stall(); });
    HttpRequest request = DirectRequest();
    const Clock::time_point start = Clock::now();
    // The last argument replaces the 30 seconds with one, which also makes the message use the
    // singular "second". The four seconds allowed below leave room for a slow machine while still
    // showing that the given timeout was used.
    const Result<HttpAnswer> sent = GetFromLoopback(request, server.Port(), "/", nullptr, 1000);
    EXPECT_FALSE(Succeeded(sent));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(Told(sent), "No answer within 1 second.");
}

TEST(HttpRequestTest, FollowsRedirectToAnotherServer) {
    // The target is declared first because the origin's handler asks for its port. Locals are
    // destroyed in reverse order, so the origin is gone before the server it refers to.
    LoopbackServer target([](const std::string&) { return LoopbackServer::Respond("200 OK", "<moved/>"); });
    LoopbackServer origin([&](const std::string&) {
        return LoopbackServer::Redirect("http://127.0.0.1:" + std::to_string(target.Port()) + "/next?x=1");
    });
    HttpRequest request = DirectRequest();
    const Result<HttpAnswer> sent = GetFromLoopback(request, origin.Port(), "/first");
    ASSERT_TRUE(Succeeded(sent)) << Told(sent);
    EXPECT_EQ(request.ResponseBody(), "<moved/>");
    EXPECT_EQ(sent.Value().status, 200);
    ASSERT_EQ(target.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(target.Requests().front()), "GET /next?x=1 HTTP/1.1");
}

TEST(HttpRequestTest, RedirectsOutsideHttpOrTooManyFail) {
    LoopbackServer looping([](const std::string&) { return LoopbackServer::Redirect("/again"); });
    HttpRequest request = DirectRequest();
    Result<HttpAnswer> sent = GetFromLoopback(request, looping.Port());
    EXPECT_FALSE(Succeeded(sent));
    EXPECT_EQ(Told(sent), "The server redirected more than 5 times.");
    // Six requests are the first one and the five redirects that were followed; the sixth answer's
    // redirect is the one refused. A change of the limit must change this number and the message
    // together.
    EXPECT_EQ(looping.Requests().size(), 6u);

    LoopbackServer toFtp(
        [](const std::string&) { return LoopbackServer::Redirect("ftp://127.0.0.1/backup.xml"); });
    // A fresh request, so that nothing of the redirect loop carries over. The message expected
    // below names the scheme and host but leaves out the path the server chose.
    request = DirectRequest();
    sent = GetFromLoopback(request, toFtp.Port());
    EXPECT_FALSE(Succeeded(sent));
    EXPECT_EQ(Told(sent),
              "Redirect refused: the server pointed to ftp://127.0.0.1, which is neither http nor https.");
}

TEST(HttpRequestTest, RedirectToHttpsIsAttemptedSecurely) {
    // A plain server where the redirect expects TLS: the client's hello arrives, the
    // handshake fails, and the failure says the secure connection did.
    LoopbackServer plain([](const std::string&) { return LoopbackServer::Answer{}; });
    LoopbackServer origin([&](const std::string&) {
        return LoopbackServer::Redirect("https://127.0.0.1:" + std::to_string(plain.Port()) + "/");
    });
    HttpRequest request = DirectRequest();
    const Result<HttpAnswer> sent = GetFromLoopback(request, origin.Port());
    EXPECT_FALSE(Succeeded(sent));
    // rfind with position 0 tests for a prefix. The rest of the message is left open, as its
    // wording can depend on the TLS library.
    EXPECT_EQ(Told(sent).rfind("The secure connection failed: ", 0), 0u) << Told(sent);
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
    // Reached just with the exact login header, so a 200 from this handler proves that the user
    // name and password were sent and encoded correctly.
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
    Result<HttpAnswer> sent = request.Send("blog.example.com", 80, "/api/read?filter=text&type=photo",
                                           kTimeoutMs, HttpRequest::MakeAgentText(), nullptr);
    ASSERT_TRUE(Succeeded(sent)) << Told(sent);
    EXPECT_EQ(request.ResponseBody(), "<via-proxy/>");
    ASSERT_FALSE(proxy.Requests().empty());
    // The last request is looked at and their number is left open: a client may first ask without
    // the login and repeat the request after the 407. The one that got the 200 is the last.
    const std::string seen = proxy.Requests().back();
    // A proxy for plain http is sent the whole address in the request line, whereas a server gets
    // just the path. The Host header names the blog, not the proxy.
    EXPECT_EQ(RequestLine(seen), "GET http://blog.example.com/api/read?filter=text&type=photo HTTP/1.1");
    EXPECT_NE(seen.find(HeaderLine("Host", "blog.example.com")), std::string::npos) << seen;

    config.password = "wrong";
    request.SetProxy(config);
    sent = request.Send("blog.example.com", 80, "/", kTimeoutMs, HttpRequest::MakeAgentText(), nullptr);
    // The proxy's 407 comes back as an answer with a status, not as a failed Send, and is
    // described as the proxy's wish for a login.
    ASSERT_TRUE(sent) << sent.ErrorText();
    EXPECT_EQ(sent.Value().status, 407);
    EXPECT_EQ(Told(sent),
              "The proxy asks for a valid user name and password (HTTP 407 Proxy Authentication Required).");
}

TEST(HttpRequestTest, EnvironmentProxyIsUsedOnlyInSystemMode) {
    LoopbackServer proxy(
        [](const std::string&) { return LoopbackServer::Respond("200 OK", "<via-proxy/>"); });
    LoopbackServer direct([](const std::string&) { return LoopbackServer::Respond("200 OK", "<direct/>"); });
    const ScopedEnv httpProxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()));
    // Both spellings are cleared because an outer value such as "*" would send the second request
    // past the proxy and out to the network.
    const ScopedEnv noProxy("no_proxy", std::nullopt);
    const ScopedEnv noProxyUpper("NO_PROXY", std::nullopt);

    HttpRequest request = DirectRequest();
    const Result<HttpAnswer> sent = GetFromLoopback(request, direct.Port());
    ASSERT_TRUE(Succeeded(sent)) << Told(sent);
    EXPECT_EQ(request.ResponseBody(), "<direct/>");
    // http_proxy points at this server, so an empty list shows that the direct mode did not even
    // try it.
    EXPECT_TRUE(proxy.Requests().empty());

    HttpRequest systemRequest; // the system proxy is the default
    const Result<HttpAnswer> sentThroughSystem = systemRequest.Send(
        "blog.example.com", 80, "/api/read", kTimeoutMs, HttpRequest::MakeAgentText(), nullptr);
    ASSERT_TRUE(Succeeded(sentThroughSystem)) << Told(sentThroughSystem);
    EXPECT_EQ(systemRequest.ResponseBody(), "<via-proxy/>");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(proxy.Requests().front()), "GET http://blog.example.com/api/read HTTP/1.1");
}

TEST(HttpRequestTest, AnAnswerThatTricklesInFailsWithItsOwnMessage) {
    // Ten bytes a second, well under the low-speed limit, but never nothing for long.
    LoopbackServer server([](const std::string&) {
        // Sent without a Content-Length, the body has no known end, so the client keeps waiting
        // for the bytes that follow: one "x" after each pause of 100 ms, about 10 a second against
        // the limit of 100.
        LoopbackServer::Answer answer = LoopbackServer::Respond("200 OK", "<", "", false);
        answer.more = [] { return std::string("x"); };
        answer.pauseMs = 100;
        return answer;
    });
    HttpRequest request = DirectRequest();
    // The timeout of 2000 ms comes back in the message as the 2 seconds for which the transfer was
    // too slow. A server that sends nothing at all gets "No answer within" instead, as in the
    // stall test.
    const Result<HttpAnswer> sent = GetFromLoopback(request, server.Port(), "/", nullptr, 2000);
    EXPECT_FALSE(Succeeded(sent));
    EXPECT_EQ(Told(sent), "The server sent less than 100 bytes a second for 2 seconds.");
}

// Takes the body up to a limit, then refuses, as a full disk does.
class LimitedSink : public IResponseBodySink {
  public:
    explicit LimitedSink(size_t limit) : limit_(limit) {}
    // A block that would pass the limit is refused whole, and what came before it is kept: with a
    // limit of 1000 and 900 bytes received, 100 more are taken but 101 are not.
    Status Write(const char* data, size_t size) override {
        if (received_.size() + size > limit_)
            return Error{"Can't write Received.XML: No space left on device."};
        received_.append(data, size);
        return {};
    }
    const std::string& Received() const { return received_; }

  private:
    size_t limit_;
    std::string received_;
};

TEST(HttpRequestTest, BodySinkTakesOnlyTheFinalAnswerAndItsRefusalEndsTheRequest) {
    const std::string body(1024 * 1024, 'b');
    LoopbackServer server([&](const std::string& head) {
        // The space after the path makes this an exact match of the path, so "/first?x" would not
        // get the redirect. The redirect and the error have large bodies of their own, which makes
        // it plain if one reaches the sink.
        if (RequestLine(head).starts_with("GET /first "))
            return LoopbackServer::Respond("302 Found", std::string(100000, 'r'), "Location: /final\r\n");
        if (RequestLine(head).starts_with("GET /error "))
            return LoopbackServer::Respond("500 Internal Server Error", std::string(100000, 'e'));
        return LoopbackServer::Respond("200 OK", body);
    });
    HttpRequest request = DirectRequest();
    // The limit is exactly the final body's size, so a single byte of the redirect's body would
    // make the sink refuse and the request fail. The sink is passed by address and has to live
    // until the Send that uses it returns.
    LimitedSink roomy(body.size());
    request.SetBodySink(&roomy);
    Result<HttpAnswer> sent = GetFromLoopback(request, server.Port(), "/first");
    ASSERT_TRUE(Succeeded(sent)) << Told(sent);
    EXPECT_TRUE(roomy.Received() == body) << "the redirect's body is not part of the answer";
    // With a sink set, the body goes there and is not kept a second time in the request.
    EXPECT_EQ(request.ResponseBody(), "");

    // This sink has room for the whole 100000 bytes of the error page, so an empty Received()
    // means that the page was not offered to it, not that it was refused.
    LimitedSink refusing(body.size());
    request.SetBodySink(&refusing);
    sent = GetFromLoopback(request, server.Port(), "/error");
    EXPECT_FALSE(Succeeded(sent));
    EXPECT_EQ(Told(sent), "The server answered HTTP 500 Internal Server Error.");
    EXPECT_EQ(refusing.Received(), "") << "an error answer's body is not the answer";

    LimitedSink small(1000);
    request.SetBodySink(&small);
    sent = GetFromLoopback(request, server.Port(), "/final");
    EXPECT_FALSE(Succeeded(sent));
    // The sink's own text must reach the caller unchanged. A general message about a broken
    // transfer would hide that the disk is full.
    EXPECT_EQ(Told(sent), "Can't write Received.XML: No space left on device.");
}

// A proxy on the loopback address that answers every request for blog.example.com with a
// redirect to where the test says, and any other with a small answer.
struct RedirectingProxy {
    // The location is moved into the handler, which owns it from then on, so it doesn't matter how
    // long the caller's string lives. A followed redirect to another host comes back to this proxy
    // and gets the small answer.
    explicit RedirectingProxy(std::string location)
        : server([location = std::move(location)](const std::string& head) {
              if (RequestLine(head).starts_with("GET http://blog.example.com/"))
                  return LoopbackServer::Redirect(location);
              return LoopbackServer::Respond("200 OK", "<followed/>");
          }) {}
    LoopbackServer server;
};

// Sets no user, so nothing is sent as a login unless the test adds one to the result.
ProxyConfig ManualProxyAt(int32_t port) {
    ProxyConfig config;
    config.mode = ProxyConfig::Mode::Manual;
    config.host = "127.0.0.1";
    config.port = port;
    return config;
}

TEST(HttpRequestTest, RedirectsIntoTheLocalNetworkOrOffTheProxyAreRefused) {
    // Whatever reaches this server was let through.
    LoopbackServer victim([](const std::string&) { return LoopbackServer::Respond("200 OK", "<secret/>"); });
    const std::string victimUrl = "http://127.0.0.1:" + std::to_string(victim.Port());
    const std::string local = ", an address on this computer or a private network.";
    const std::string offProxy = ", which would not go through the same proxy.";
    struct Case {
        const char* name;
        std::string location;
        bool systemProxy; // through http_proxy with no_proxy=127.0.0.1,localhost, else a manual proxy
        std::string text;
    };
    // The victim's address appears twice: with the manual proxy it is refused as local, while with
    // the system proxy no_proxy would send it direct, and that reason is the one reported. The
    // messages name the scheme, host and port but not the path, so a server can't put its own
    // words into them. Hosts are shown in lower case, with escapes and full-width characters
    // resolved, but 0x7F.1 keeps its hexadecimal form.
    const Case cases[] = {
        {"loopback through the proxy", victimUrl + "/secret", false,
         "Redirect refused: the server pointed to " + victimUrl + local},
        {"private", "http://192.168.1.20/admin", false,
         "Redirect refused: the server pointed to http://192.168.1.20" + local},
        {"link-local", "http://169.254.169.254/latest/meta-data/", false,
         "Redirect refused: the server pointed to http://169.254.169.254" + local},
        {"unique-local", "http://[fd12::1]:8080/", false,
         "Redirect refused: the server pointed to http://[fd12::1]:8080" + local},
        {"localhost by name", "http://LocalHost./", false,
         "Redirect refused: the server pointed to http://localhost." + local},
        {"no_proxy would send it direct", victimUrl + "/secret", true,
         "Redirect refused: the server pointed to " + victimUrl + offProxy},
        {"https has no proxy of its own", "https://media.example.org/backup.xml", true,
         "Redirect refused: the server pointed to https://media.example.org" + offProxy},
        {"file", "file:///etc/passwd", false,
         "Redirect refused: the server pointed to a file: address, which is neither http nor https."},
        {"a text of the server's own", "http://10.0.0.1/Please-log-in-again-at-evil.example", false,
         "Redirect refused: the server pointed to http://10.0.0.1" + local},
        // A final dot, an escaped one, another numeric form or full-width characters spell the
        // same host.
        {"private with a final dot", "http://10.0.0.1./secret", false,
         "Redirect refused: the server pointed to http://10.0.0.1." + local},
        {"link-local with a final dot and a port", "http://169.254.169.254.:80/", false,
         "Redirect refused: the server pointed to http://169.254.169.254.:80" + local},
        {"an escaped final dot", "http://10.0.0.1%2E/", false,
         "Redirect refused: the server pointed to http://10.0.0.1." + local},
        {"full-width digits and an ideographic full stop",
         "http://\xEF\xBC\x91\xEF\xBC\x90.0.0.1\xE3\x80\x82/", false,
         "Redirect refused: the server pointed to http://10.0.0.1." + local},
        {"loopback in hexadecimal with a final dot", "http://0x7F.1./", false,
         "Redirect refused: the server pointed to http://0x7f.1." + local},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RedirectingProxy proxy(c.location);
        // Set after the proxy has started because the value needs its port. It is also set for the
        // cases with a manual proxy, which don't depend on it.
        const ScopedEnv httpProxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.server.Port()));
        // These four are cleared because a value from outside would give https a proxy and change
        // the result of the case that expects none. With them gone, a redirect from http to https
        // would leave the proxy.
        const ScopedEnv httpsProxy("https_proxy", std::nullopt);
        const ScopedEnv httpsProxyUpper("HTTPS_PROXY", std::nullopt);
        const ScopedEnv allProxy("all_proxy", std::nullopt);
        const ScopedEnv allProxyUpper("ALL_PROXY", std::nullopt);
        const ScopedEnv noProxy("no_proxy", "127.0.0.1,localhost");
        HttpRequest request;
        if (!c.systemProxy)
            request.SetProxy(ManualProxyAt(proxy.server.Port()));
        const Result<HttpAnswer> sent = request.Send("blog.example.com", 80, "/api/read", kTimeoutMs,
                                                     HttpRequest::MakeAgentText(), nullptr);
        EXPECT_FALSE(Succeeded(sent));
        EXPECT_EQ(Told(sent), c.text);
        // One request is the original one; a second would mean that the proxy had been asked for
        // the refused address.
        EXPECT_EQ(proxy.server.Requests().size(), 1u)
            << "the redirect is not followed through the proxy either";
    }
    // Checked after all the cases, so a single request that got through in any of them fails the
    // test.
    EXPECT_TRUE(victim.Requests().empty());

    // Through the same proxy, to the web, a redirect is followed, a final dot or not.
    for (const char* location : {"http://media.example.org/next", "http://media.example.org./next"}) {
        SCOPED_TRACE(location);
        RedirectingProxy proxy(location);
        HttpRequest request;
        request.SetProxy(ManualProxyAt(proxy.server.Port()));
        const Result<HttpAnswer> followed =
            request.Send("blog.example.com", 80, "/", kTimeoutMs, HttpRequest::MakeAgentText(), nullptr);
        ASSERT_TRUE(Succeeded(followed)) << Told(followed);
        EXPECT_EQ(request.ResponseBody(), "<followed/>");
        // The first request brings the redirect and the second fetches its target, both through
        // this proxy. The request line must hold the location as the server wrote it, including a
        // final dot.
        ASSERT_EQ(proxy.server.Requests().size(), 2u);
        EXPECT_EQ(RequestLine(proxy.server.Requests()[1]), std::string("GET ") + location + " HTTP/1.1");
    }
}

// A proxy that will not open the tunnel to an https host answers for it: that answer is the one
// the caller gets, said as the proxy's.
TEST(HttpRequestTest, AProxysRefusalOfTheTunnelIsItsAnswer) {
    // These messages are shorter than the one for a 407 to a plain http request, which ends with
    // the standard phrase as well.
    const std::pair<const char*, const char*> cases[] = {
        {"407 Proxy Authentication Required",
         "The proxy asks for a valid user name and password (HTTP 407)."},
        {"403 Forbidden", "The proxy refused the connection (HTTP 403)."},
    };
    for (const auto& [status, told] : cases) {
        SCOPED_TRACE(status);
        // The first request is plain http and is redirected to an https address, for which the
        // client must ask the proxy for a tunnel with CONNECT. The manual proxy serves both
        // schemes, so the redirect does not leave it and is allowed.
        LoopbackServer proxy([status = status](const std::string& head) {
            if (RequestLine(head).starts_with("CONNECT "))
                return LoopbackServer::Respond(status, "no tunnel",
                                               "Proxy-Authenticate: Basic realm=\"t\"\r\n");
            return LoopbackServer::Redirect("https://media.example.org/next");
        });
        HttpRequest request;
        request.SetProxy(ManualProxyAt(proxy.Port()));
        const Result<HttpAnswer> sent =
            request.Send("blog.example.com", 80, "/", kTimeoutMs, HttpRequest::MakeAgentText(), nullptr);
        ASSERT_TRUE(sent) << sent.ErrorText();
        // Without this mark, a 403 from the proxy could not be told from a 403 of the site itself.
        EXPECT_TRUE(sent.Value().fromProxy);
        EXPECT_EQ(Told(sent), told);
        // One GET and one CONNECT: the refused tunnel is not tried again.
        ASSERT_EQ(proxy.Requests().size(), 2u);
        // The first 34 characters end just after "HTTP", which leaves the protocol version out of
        // the comparison.
        EXPECT_EQ(RequestLine(proxy.Requests()[1]).substr(0, 34), "CONNECT media.example.org:443 HTTP");
    }
}

// A caller that pages through an API acts on the answer's fields and on a code in an error's
// body; the address is given whole.
TEST(HttpRequestTest, AWholeAddressIsFetchedAndTheAnswersFieldsAndErrorBodyAreKept) {
    // The JSON takes 45 characters and the spaces bring the body far beyond the limit of 100 set
    // later, so the kept part holds the whole JSON and 55 spaces.
    const std::string errorBody =
        "{\"meta\":{\"status\":429},\"errors\":[{\"code\":0}]}" + std::string(5000, ' ');
    LoopbackServer server([&](const std::string& head) {
        if (RequestLine(head).starts_with("GET /v2/ok"))
            return LoopbackServer::Respond("200 OK", "{}", "X-Ratelimit-Perday-Remaining:  41 \r\n");
        return LoopbackServer::Respond(
            "429 Too Many Requests", errorBody,
            "X-Ratelimit-Perhour-Remaining: 0\r\nX-Ratelimit-Perhour-Reset: 1200\r\n");
    });
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    HttpRequest request = DirectRequest();
    Result<HttpAnswer> sent = request.Get(base + "/v2/ok?api_key=k&offset=20", kTimeoutMs, "agent", nullptr);
    ASSERT_TRUE(Succeeded(sent)) << Told(sent);
    EXPECT_EQ(request.ResponseBody(), "{}");
    // Header() returns a pointer, so it is checked before it is read. The lookup must ignore the
    // case of the name, and the spaces around the value are cut off: "  41 " becomes "41".
    ASSERT_NE(sent.Value().Header("x-ratelimit-perday-remaining"), nullptr);
    EXPECT_EQ(*sent.Value().Header("x-ratelimit-perday-remaining"), "41");
    EXPECT_EQ(RequestLine(server.Requests().back()), "GET /v2/ok?api_key=k&offset=20 HTTP/1.1");

    // The start of an error's body is now kept, but in the answer's errorBody. ResponseBody()
    // stays empty, so an error page can't be taken for the content asked for.
    request.SetErrorBodyLimit(100);
    sent = request.Get(base + "/v2/limited", kTimeoutMs, "agent", nullptr);
    ASSERT_TRUE(sent) << sent.ErrorText();
    EXPECT_EQ(sent.Value().status, 429);
    EXPECT_EQ(sent.Value().errorBody, errorBody.substr(0, 100)) << "the start of the body, no more";
    EXPECT_EQ(*sent.Value().Header("x-ratelimit-perhour-reset"), "1200");
    EXPECT_EQ(request.ResponseBody(), "");

    for (const char* refused : {"ftp://127.0.0.1/x", "file:///etc/passwd", "not an address"}) {
        // The count is taken before each try, since an address that is refused must fail without
        // any request being sent. The result then holds no answer at all, unlike the 429 above.
        const size_t before = server.Requests().size();
        sent = request.Get(refused, kTimeoutMs, "agent", nullptr);
        EXPECT_FALSE(sent) << refused;
        EXPECT_EQ(server.Requests().size(), before);
    }
}

TEST(HttpRequestTest, InternationalHostNamesAreSentInTheirAsciiForm) {
    LoopbackServer proxy([](const std::string&) { return LoopbackServer::Respond("200 OK", "<idn/>"); });
    HttpRequest request;
    // The proxy stands in for name lookup: the host need not exist, and the request line shows the
    // name the client really sends. The Host header has to carry the same ASCII form.
    request.SetProxy(ManualProxyAt(proxy.Port()));
    const Result<HttpAnswer> sent =
        request.Send("b\xC3\xBC"
                     "cher.example",
                     80, "/api/read", kTimeoutMs, HttpRequest::MakeAgentText(), nullptr);
    ASSERT_TRUE(Succeeded(sent)) << Told(sent);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(proxy.Requests()[0]), "GET http://xn--bcher-kva.example/api/read HTTP/1.1");
    EXPECT_NE(proxy.Requests()[0].find(HeaderLine("Host", "xn--bcher-kva.example")), std::string::npos);
}

// A proxy user whose password is not known is not sent with an empty one.
TEST(HttpRequestTest, AProxyUserWithoutAKnownPasswordIsNotSent) {
    // This handler answers 407 to a request without the right login, so the status below confirms
    // that the client went ahead without one and did not give up beforehand.
    LoopbackServer proxy(ProxyAnswer);
    ProxyConfig config = ManualProxyAt(proxy.Port());
    config.user = "ann";
    config.passwordUnknown = true;
    HttpRequest request;
    request.SetProxy(config);
    const Result<HttpAnswer> sent =
        request.Send("blog.example.com", 80, "/", kTimeoutMs, HttpRequest::MakeAgentText(), nullptr);
    ASSERT_TRUE(sent) << sent.ErrorText();
    EXPECT_EQ(sent.Value().status, 407) << "the proxy asked for a login";
    ASSERT_FALSE(proxy.Requests().empty());
    // All the requests are searched, not just the first, because a login could also be added in a
    // repeat after the 407.
    for (const std::string& seen : proxy.Requests())
        EXPECT_EQ(seen.find("Proxy-Authorization"), std::string::npos) << seen;
}

} // namespace
} // namespace ql
