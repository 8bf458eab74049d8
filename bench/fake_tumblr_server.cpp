// fake_tumblr_server [--posts N] [--port PORT] [--delay-ms MS] [--host HOST] [--seed N]
//                    [--before-skips-its-second]:
// serves a simulated blog of N photo posts (the bench's synthetic posts in both APIs' words, a
// minute apart) through the tests' fake Tumblr on 127.0.0.1: API v1's read call, as the blog's
// host or as an HTTP proxy, and API v2's posts calls with the key it prints. PORT 0 (the
// default) takes a free port. Every answer goes out MS after its request came. Prints its port,
// key, host and posts on standard output, one "name value" a line, then "ready", and on
// standard error how to fetch from it by hand. Then it takes commands on standard input, one a
// line, each answered with one line: calls (the calls so far), add N (N new posts, newer than
// every other), hourly-limit S (the next call answered 429 with the hourly limit's fields, reset
// in S seconds), before-takes-its-second yes|no, delay MS, quit. Ctrl+C ends it.

#include "bench/simulated_blog.h"
#include "tests/support/fake_tumblr_api.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

using ql::test::FakeTumblrApi;

constexpr const char* kUsage =
    "Usage: fake_tumblr_server [--posts N] [--port PORT] [--delay-ms MS] [--host HOST] [--seed N]\n"
    "                          [--before-skips-its-second]\n"
    "  Serves a simulated blog of N photo posts (default 1000) of HOST (default blog.example.com)\n"
    "  through a fake Tumblr on 127.0.0.1:PORT (default 0: a free port), each answer MS after its\n"
    "  request (default 0). Ctrl+C ends it.\n";

// The newest post's id and time; older posts count down from them.
constexpr uint64_t kNewestId = 900'000'000'000ull;
constexpr int64_t kNewestTime = 1'700'000'000;

struct Options {
    size_t posts = 1000;
    int port = 0;
    int delayMs = 0;
    std::string host = "blog.example.com";
    uint64_t seed = 1;
    bool beforeTakesItsSecond = true;
};

template <typename Number> bool ParseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::optional<Options> ParseOptions(int argc, char* argv[]) {
    Options options;
    for (int k = 1; k < argc; ++k) {
        const std::string_view name = argv[k];
        if (name == "--before-skips-its-second") {
            options.beforeTakesItsSecond = false;
            continue;
        }
        if (k + 1 >= argc)
            return std::nullopt;
        const std::string_view value = argv[++k];
        bool ok = true;
        if (name == "--posts")
            ok = ParseNumber(value, options.posts) && options.posts > 0;
        else if (name == "--port")
            ok = ParseNumber(value, options.port) && options.port >= 0 && options.port <= 65535;
        else if (name == "--delay-ms")
            ok = ParseNumber(value, options.delayMs) && options.delayMs >= 0;
        else if (name == "--seed")
            ok = ParseNumber(value, options.seed);
        else if (name == "--host")
            options.host = value;
        else
            ok = false;
        if (!ok || options.host.empty())
            return std::nullopt;
    }
    return options;
}

// Passes every connection to 127.0.0.1:port on to the fake at its own port, byte for byte both
// ways: the fake's server takes a free port only. A thread per connection.
class Relay {
  public:
    // False, with errno, when port can't be listened on.
    bool Listen(int port, int target) {
        target_ = target;
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            return false;
        std::thread([this] { Accept(); }).detach();
        return true;
    }

  private:
    void Accept() const {
        for (;;) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            std::thread([this, client] { Pass(client); }).detach();
        }
    }

    void Pass(int client) const {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(target_));
        if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const int fds[2] = {client, server};
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            int open = 2;
            while (open > 0 && ::poll(ends, 2, -1) > 0) {
                for (int from = 0; from < 2; ++from) {
                    if (ends[from].fd < 0 || ends[from].revents == 0)
                        continue;
                    char buffer[64 * 1024];
                    const ssize_t got = ::recv(fds[from], buffer, sizeof buffer, 0);
                    if (got <= 0 || !SendAll(fds[1 - from], buffer, static_cast<size_t>(got))) {
                        ::shutdown(fds[1 - from], SHUT_WR);
                        ends[from].fd = -1; // this way is done: poll passes it over
                        --open;
                    }
                }
            }
        }
        if (server >= 0)
            ::close(server);
        ::close(client);
    }

    static bool SendAll(int fd, const char* bytes, size_t size) {
        while (size > 0) {
            const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            bytes += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }

    int listener_ = -1;
    int target_ = 0;
};

void Say(const std::string& line) {
    std::cout << line << std::endl;
}

void ShowHowToTry(const Options& options, int port, const std::string& key) {
    const std::string address = "127.0.0.1:" + std::to_string(port);
    std::fprintf(stderr,
                 "A fake Tumblr: %zu photo posts of %s on %s, %d ms a call. Ctrl+C ends it.\n"
                 "API v1, with it as the manual HTTP proxy (Proxy... in the window, or in\n"
                 "$XDG_CONFIG_HOME/Fernhollow/Quiverleaf.ini):\n"
                 "    [HTTP%%20Proxy]\n    Mode=2\n    Kind=0\n    Host=127.0.0.1\n    Port=%d\n"
                 "  then: quiverleaf --fetch %s OUT.xml\n"
                 "API v2, at its address, in the same file:\n"
                 "    [General]\n    API%%20v2%%20Address=http://%s\n"
                 "  then: QUIVERLEAF_TUMBLR_API_KEY=%s quiverleaf --fetch %s --api v2 OUT.json\n"
                 "In the window: the host %s on the Tumblr API v1 page, API v1 or API v2 (the key\n"
                 "under Tools > API key...), Whole blog.\n"
                 "Commands, one a line: calls, add N, hourly-limit S, before-takes-its-second yes|no,\n"
                 "delay MS, quit.\n",
                 options.posts, options.host.c_str(), address.c_str(), options.delayMs, port,
                 options.host.c_str(), address.c_str(), key.c_str(), options.host.c_str(),
                 options.host.c_str());
}

// Answers the commands of standard input until quit; at its end, serves until a signal ends it.
void TakeCommands(FakeTumblrApi& fake, const qlbench::BlogSamples& samples, uint64_t& newestId,
                  int64_t& newestTime) {
    std::string line;
    while (std::getline(std::cin, line)) {
        const size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        size_t count = 0;
        int ms = 0;
        if (command == "quit") {
            Say("bye");
            return;
        } else if (command == "calls") {
            Say("calls " + std::to_string(fake.Calls()));
        } else if (command == "add" && ParseNumber(std::string_view(value), count) && count > 0) {
            newestId += count;
            newestTime += static_cast<int64_t>(count) * 60;
            fake.AddNewest(qlbench::SimulatedPosts(samples, count, newestId, newestTime));
            Say("added " + std::to_string(count));
        } else if (command == "hourly-limit" && ParseNumber(std::string_view(value), count) && count > 0) {
            fake.HourlyLimitAtCall(fake.Calls() + 1, static_cast<int64_t>(count));
            Say("hourly-limit " + value);
        } else if (command == "before-takes-its-second" && (value == "yes" || value == "no")) {
            fake.SetBeforeTakesItsSecond(value == "yes");
            Say("before-takes-its-second " + value);
        } else if (command == "delay" && ParseNumber(std::string_view(value), ms) && ms >= 0) {
            fake.SetDelayMs(ms);
            Say("delay " + value);
        } else {
            Say("unknown: " + line);
        }
    }
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char* argv[]) {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const qlbench::BlogSamples samples = qlbench::MakeBlogSamples(options->seed);
    if (samples.photos.empty())
        return 1;
    uint64_t newestId = kNewestId;
    int64_t newestTime = kNewestTime;
    FakeTumblrApi fake(options->host, qlbench::SimulatedPosts(samples, options->posts, newestId, newestTime));
    if (!samples.tumblelog.empty())
        fake.SetTumblelog(samples.tumblelog);
    if (!samples.blog.empty())
        fake.SetBlog(samples.blog);
    fake.SetBeforeTakesItsSecond(options->beforeTakesItsSecond);
    fake.SetDelayMs(options->delayMs);

    int port = fake.Port();
    static Relay relay; // its threads outlive main's locals
    if (options->port != 0) {
        if (!relay.Listen(options->port, fake.Port())) {
            std::fprintf(stderr, "Can't listen on 127.0.0.1:%d: %s\n", options->port, std::strerror(errno));
            return 1;
        }
        port = options->port;
    }
    Say("port " + std::to_string(port));
    Say("key " + fake.Key());
    Say("host " + options->host);
    Say("posts " + std::to_string(options->posts));
    ShowHowToTry(*options, port, fake.Key());
    Say("ready");
    TakeCommands(fake, samples, newestId, newestTime);
    return 0;
}
