#include "tests/http/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace ql::test {
namespace {

// How long a client may pause inside its request before the bytes so far count as the
// request: a TLS client sends its hello and waits, without the blank line an HTTP head ends in.
constexpr int kRequestPauseMs = 300;
// A client that connects but sends nothing for this long counts as having made an empty request.
constexpr int kFirstByteWaitMs = 5000;

int BoundLoopbackSocket() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0; // the system picks a free port
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

// Asks the system for the port, since binding to port 0 leaves the choice to it, and turns it from
// network into host byte order.
int32_t PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

} // namespace

LoopbackServer::LoopbackServer(Responder responder) : responder_(std::move(responder)) {
    listener_ = BoundLoopbackSocket();
    if (listen(listener_, 16) != 0)
        throw std::runtime_error("listen failed");
    port_ = PortOf(listener_);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    // Started last because Serve uses the listener, the pipe and the responder at once.
    thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
    const char stop = 1;
    (void)!write(wakeWrite_, &stop, 1);
    // Must come before the closes, or the thread could still be polling descriptors that are gone
    // or reused.
    thread_.join();
    close(listener_);
    close(wakeRead_);
    close(wakeWrite_);
}

std::vector<std::string> LoopbackServer::Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

LoopbackServer::Answer LoopbackServer::Respond(const std::string& statusLineRest, const std::string& body,
                                               const std::string& extraHeaders, bool withLength) {
    std::string head = "HTTP/1.1 " + statusLineRest + "\r\n" + extraHeaders;
    if (withLength)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Without a Content-Length the closing connection is the only end of the body. Extra headers
    // must bring their own line breaks.
    return {head + "Connection: close\r\n\r\n" + body};
}

LoopbackServer::Answer LoopbackServer::Redirect(const std::string& location) {
    return Respond("302 Found", "moved", "Location: " + location + "\r\n");
}

void LoopbackServer::Serve() {
    for (;;) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0 || watched[1].revents != 0)
            return;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            Handle(connection);
            close(connection);
        }
    }
}

void LoopbackServer::Handle(int connection) {
    const std::string request = ReadRequestHead(connection);
    {
        // The lock is released before the responder runs, so a test can read Requests() during a
        // stall.
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const Answer answer = responder_(request);
    if (answer.stall) {
        HoldUntilQuit(connection);
        return;
    }
    bool sending = SendAll(connection, answer.bytes);
    // Goes on until a piece is empty, sending fails or the pause is cut short by the stop signal.
    while (sending && answer.more && (answer.pauseMs == 0 || Pause(answer.pauseMs))) {
        const std::string piece = answer.more();
        sending = !piece.empty() && SendAll(connection, piece);
    }
    shutdown(connection, SHUT_WR);
}

std::string LoopbackServer::ReadRequestHead(int connection) const {
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd watched[2] = {{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // Waits 5000 milliseconds for the first byte, then 300 for each further part.
        if (poll(watched, 2, request.empty() ? kFirstByteWaitMs : kRequestPauseMs) <= 0 ||
            watched[1].revents != 0)
            break;
        char buffer[4096];
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, static_cast<size_t>(got));
    }
    return request;
}

bool LoopbackServer::SendAll(int connection, const std::string& bytes) const {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Waits for room to send, or for the server to be asked to stop.
        pollfd watched[2] = {{connection, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0 || watched[1].revents != 0)
            return false;
        // MSG_NOSIGNAL turns a vanished client into an error instead of a signal that kills the
        // test process. MSG_DONTWAIT returns to the poll above when the buffer is full, so a stop
        // is still noticed.
        const ssize_t done =
            send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (done <= 0)
            return false; // the client went away
        sent += static_cast<size_t>(done);
    }
    return true;
}

bool LoopbackServer::Pause(int ms) const {
    pollfd watched{wakeRead_, POLLIN, 0};
    // Zero means that the time ran out undisturbed; a wake-up gives 1 and thus false.
    return poll(&watched, 1, ms) == 0;
}

void LoopbackServer::HoldUntilQuit(int connection) const {
    for (;;) {
        pollfd watched[2] = {{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0 || watched[1].revents != 0)
            return;
        char buffer[256];
        // Whatever the client sends meanwhile is thrown away.
        if (recv(connection, buffer, sizeof buffer, 0) <= 0)
            return; // the client closed its end
    }
}

int32_t ClosedLoopbackPort() {
    const int fd = BoundLoopbackSocket();
    const int32_t port = PortOf(fd);
    close(fd);
    return port;
}

std::string RequestLine(const std::string& request) {
    // Without a line break find gives npos, and the whole text is returned.
    return request.substr(0, request.find("\r\n"));
}

} // namespace ql::test
