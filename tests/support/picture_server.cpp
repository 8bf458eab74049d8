/*
 * Answers HTTP requests on a loopback socket with generated pictures or with deliberately slow,
 * huge or odd replies chosen by path. One accepting thread queues connections, and a worker takes
 * each off, reads the request head, records the path, answers once and closes. Waits on a
 * connection also watch a pipe, where a byte written by the destructor and never read wakes every
 * waiting thread. The lock covers the queue and the path list, not the traffic on a connection.
 */
#include "tests/support/picture_server.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace ql::test {
namespace {

// Sent as 64 pieces of 1 MiB; the LL suffix makes the product 64 bits wide.
constexpr int64_t kHugeBytes = 64LL * 1024 * 1024;

// The hue steps by 37 degrees and wraps at 360: n = 1 gives 37, n = 10 gives 370 % 360 = 10. The
// same n gives the same picture, so a test can compare what it received with PngBytes or
// JpegBytes.
std::string Encoded(int n, const char* format) {
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 37) % 360, 160, 220));
    // A stripe whose place depends on n too, so no two pictures are alike.
    for (int y = 0; y < 150; ++y)
        image.setPixel(n % 200, y, qRgb(0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes.toStdString();
}

std::string Respond(const std::string& status, const std::string& type, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The path of a request line's target, whether sent to a server ("/a") or a proxy ("http://h/a").
std::string PathOf(const std::string& head) {
    const std::string line = head.substr(0, head.find("\r\n"));
    // The target lies between the first and the last space, as in "GET /a HTTP/1.1". A line with
    // fewer than two spaces gives an empty path, which Handle answers with 404.
    const size_t start = line.find(' ');
    const size_t end = line.rfind(' ');
    if (start == std::string::npos || end <= start)
        return {};
    std::string target = line.substr(start + 1, end - start - 1);
    if (const size_t scheme = target.find("://"); scheme != std::string::npos) {
        const size_t path = target.find('/', scheme + 3);
        target = path == std::string::npos ? "/" : target.substr(path);
    }
    return target.substr(0, target.find('?'));
}

// Reads digits from position from up to the first other character: "/png/12.png" from 5 gives 12.
// Without a digit there the result is 0.
int NumberIn(const std::string& path, size_t from) {
    int n = 0;
    for (size_t i = from; i < path.size() && path[i] >= '0' && path[i] <= '9'; ++i)
        n = n * 10 + (path[i] - '0') % 1000000;
    return n;
}

} // namespace

std::string PictureServer::PngBytes(int n) {
    return Encoded(n, "png");
}

std::string PictureServer::JpegBytes(int n) {
    return Encoded(n, "jpeg");
}

PictureServer::PictureServer(int threads) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 64) != 0)
        throw std::runtime_error("the picture server cannot listen");
    // The port was left at 0 in bind, so the system picked a free one; it is read back here for
    // Port() and the redirect.
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    // The threads start last because they use the descriptors and port_ without a lock.
    acceptor_ = std::thread([this] { Accept(); });
    for (int k = 0; k < threads; ++k)
        workers_.emplace_back([this] { Work(); });
}

PictureServer::~PictureServer() {
    stopping_.store(true);
    const char stop = 1;
    (void)!write(wakeWrite_, &stop, 1);
    {
        // Notifying under the lock means a worker that has just found nothing to do is already
        // waiting and cannot miss the call.
        const std::lock_guard lock(mutex_);
        queued_.notify_all();
    }
    // All threads are joined before a descriptor is closed, since they may still be polling it.
    acceptor_.join();
    for (std::thread& worker : workers_)
        worker.join();
    // These are connections no worker took; a worker closes the ones it took itself.
    for (const int connection : connections_)
        close(connection);
    close(listener_);
    close(wakeRead_);
    close(wakeWrite_);
}

std::vector<std::string> PictureServer::Paths() const {
    const std::lock_guard lock(mutex_);
    return paths_;
}

int PictureServer::Requests() const {
    const std::lock_guard lock(mutex_);
    return int(paths_.size());
}

void PictureServer::Accept() {
    for (;;) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0 && errno != EINTR)
            return;
        if (watched[1].revents != 0)
            return;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        const std::lock_guard lock(mutex_);
        connections_.push_back(connection);
        queued_.notify_one();
    }
}

void PictureServer::Work() {
    for (;;) {
        int connection = -1;
        {
            std::unique_lock lock(mutex_);
            // Stopping is checked before the queue, so connections still waiting at the end are
            // left to the destructor.
            queued_.wait(lock, [this] { return stopping_.load() || !connections_.empty(); });
            if (stopping_.load())
                return;
            connection = connections_.front();
            connections_.pop_front();
        }
        Handle(connection);
        close(connection);
    }
}

// A stop wins even when the connection is ready too. An error or hang-up on the connection counts
// as ready, so the caller's recv or send finds it out. With ms = -1 there is no time limit.
bool PictureServer::Wait(int connection, short events, int ms) const {
    pollfd watched[2] = {{connection, events, 0}, {wakeRead_, POLLIN, 0}};
    const int ready = poll(watched, 2, ms);
    return ready > 0 && watched[1].revents == 0 && watched[0].revents != 0;
}

bool PictureServer::SendAll(int connection, const std::string& bytes) const {
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (!Wait(connection, POLLOUT, -1))
            return false;
        // MSG_DONTWAIT takes only what fits, so a slow client leaves the thread in Wait, where a
        // stop can reach it, and not in send. MSG_NOSIGNAL keeps a closed connection from ending
        // the test process with SIGPIPE.
        const ssize_t done =
            send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (done <= 0)
            return false; // the client went away
        sent += size_t(done);
    }
    return true;
}

void PictureServer::Handle(int connection) {
    const auto came = std::chrono::steady_clock::now();
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        // The 5 seconds apply to each wait for more bytes, not to the whole head. A client that
        // gives up earlier leaves no entry in paths_.
        if (!Wait(connection, POLLIN, 5000))
            return;
        char buffer[4096];
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        head.append(buffer, size_t(got));
    }
    const std::string path = PathOf(head);
    {
        // Recorded before the delay and the answer, so a test can see a request that is still
        // held.
        const std::lock_guard lock(mutex_);
        paths_.push_back(path);
    }
    const int delay = delayMs_.load();
    if (delay > 0) {
        // Time spent reading the head counts towards the delay: with 100 ms set and 30 ms gone, 70
        // are left. Polling the pipe instead of sleeping lets the destructor cut the wait short.
        const auto until = came + std::chrono::milliseconds(delay);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd wake{wakeRead_, POLLIN, 0};
        if (left.count() > 0 && poll(&wake, 1, int(left.count())) != 0)
            return; // stopping
    }
    if (path == "/stall") {
        // Held until the client closes its end or the server stops.
        while (Wait(connection, POLLIN, -1)) {
            // Further bytes are read and dropped, or poll would report them again at once; 0 from
            // recv means the client closed.
            char buffer[256];
            if (recv(connection, buffer, sizeof buffer, 0) <= 0)
                return;
        }
        return;
    }
    if (path == "/huge") {
        if (!SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                     std::to_string(kHugeBytes) + "\r\nConnection: close\r\n\r\n"))
            return;
        // One piece is sent over and over, so the whole body never lies in memory; a failed
        // SendAll ends the loop.
        const std::string piece(1024 * 1024, '\x7f');
        for (int64_t sent = 0; sent < kHugeBytes && SendAll(connection, piece);
             sent += int64_t(piece.size())) {
        }
        return;
    }
    std::string answer;
    // The offsets 5 and 6 are the lengths of "/png/" and "/jpeg/", where the number starts.
    if (path.starts_with("/png/"))
        answer = Respond("200 OK", "image/png", PngBytes(NumberIn(path, 5)));
    else if (path.starts_with("/jpeg/"))
        answer = Respond("200 OK", "image/jpeg", JpegBytes(NumberIn(path, 6)));
    else if (path == "/redirect-local")
        answer = "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(port_) +
                 "/png/1.png\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    else if (path == "/text")
        answer = Respond("200 OK", "text/plain", "This is not a picture at all.");
    else
        answer = Respond("404 Not Found", "text/html", "<html>Go away, says the server</html>");
    SendAll(connection, answer);
    // Tells the client that nothing follows the bytes already sent; Work closes the descriptor
    // afterwards.
    shutdown(connection, SHUT_WR);
}

} // namespace ql::test
