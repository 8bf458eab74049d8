#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ql::test {

// Pictures over HTTP on 127.0.0.1, for the preview's tests and benchmark; each connection is
// answered and closed, by one of a few threads, so a stalled answer holds up no other. It takes
// a request's target as sent to a server or to a proxy (a whole address), so a test reaches it
// as the proxy given by hand. Paths:
//   /png/N.png, /jpeg/N.jpg  a picture made with QImage, 200 x 150, its colour from N;
//   /stall                   no answer, the connection held until the client gives up;
//   /missing                 404 Not Found, with a page of the server's own words;
//   /huge                    200 with a Content-Length of 64 MiB, sent until the client stops;
//   /text                    200 with a text that is no picture;
//   /redirect-local          302 to this server's /png/1.png at 127.0.0.1;
// anything else is 404.
class PictureServer {
  public:
    explicit PictureServer(int threads = 8);
    ~PictureServer();
    PictureServer(const PictureServer&) = delete;
    PictureServer& operator=(const PictureServer&) = delete;

    int32_t Port() const { return port_; }
    // Every answer waits this long after its request came (0: none), as a server far away.
    void SetDelayMs(int ms) { delayMs_.store(ms); }

    // The paths asked for so far, in the order they came.
    std::vector<std::string> Paths() const;
    int Requests() const;

    // The bytes of the pictures the server sends for N.
    static std::string PngBytes(int n);
    static std::string JpegBytes(int n);

  private:
    void Accept();
    void Work();
    void Handle(int connection);
    bool Wait(int connection, short events, int ms) const; // false when stopping or the time ran out
    bool SendAll(int connection, const std::string& bytes) const;

    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int32_t port_ = 0;
    std::atomic<int> delayMs_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<int> connections_;
    std::vector<std::string> paths_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

} // namespace ql::test
