#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ql::test {

// An HTTP server for tests on 127.0.0.1 and a free port. One thread takes the connections one
// after the other: it reads the request head, records its raw bytes and sends what the test's
// responder returns, then closes the connection (or holds it without answering).
class LoopbackServer {
  public:
    struct Answer {
        std::string bytes;  // sent as they are, then the connection is closed
        bool stall = false; // send nothing and hold the connection until the client or the server quits
        // After bytes: called again and again for more to send, until it gives "" or the client
        // or the server quits; pauseMs between the pieces (a server that drips its answer).
        std::function<std::string()> more;
        int pauseMs = 0;
    };
    using Responder = std::function<Answer(const std::string& request)>;

    explicit LoopbackServer(Responder responder);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int32_t Port() const { return port_; }
    // The raw bytes of each request head received so far, oldest first.
    std::vector<std::string> Requests() const;

    // "HTTP/1.1 " + statusLineRest, Content-Length (unless left out), Connection: close, body.
    static Answer Respond(const std::string& statusLineRest, const std::string& body,
                          const std::string& extraHeaders = "", bool withLength = true);
    static Answer Redirect(const std::string& location);
    static Answer Stall() { return {"", true}; }

  private:
    void Serve();
    void Handle(int connection);
    std::string ReadRequestHead(int connection) const;
    bool SendAll(int connection, const std::string& bytes) const;
    bool Pause(int ms) const; // false when the server is asked to stop
    void HoldUntilQuit(int connection) const;

    Responder responder_;
    int listener_ = -1;
    int wakeRead_ = -1; // readable once the server is asked to stop
    int wakeWrite_ = -1;
    int32_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 where nobody listens: bound to a free port, read back and closed.
int32_t ClosedLoopbackPort();

// The first line of a request head, without its line end.
std::string RequestLine(const std::string& request);

} // namespace ql::test
