// The fetch runner against hostile answers: each ends with a clear outcome, memory stays small
// (the answer goes to the file as it comes), and a failure leaves the received file as it was
// with no temporary file behind.

#include "tests/http/loopback_server.h"
#include "tests/http/scoped_env.h"
#include "tests/proxy/fake_keyring.h"
#include "tests/ui/main_window_fixture.h"

#include "services/http/http_request.h"
#include "services/proxy/proxy_settings.h"
#include "services/settings_store/settings_store.h"
#include "ui/fetch_runner.h"
#include "ui/shown_beginning.h"

#include <QSignalSpy>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace ql::test {
namespace {

// What the received file holds before each fetch, and must still hold after a failure, an empty
// answer or a stop.
constexpr const char* kPrevious = "<previous/>";
constexpr int64_t kMiB = 1024 * 1024;

// A piece of a long answer: every byte depends on where it stands.
std::string Piece(int64_t offset, size_t size) {
    std::string piece(size, '\0');
    // 7 and 26 share no factor, so the letters run through the whole alphabet before they repeat:
    // offsets 0 to 4 give a, h, o, v, c. A mebibyte is 22 more than a multiple of 26, so the
    // second piece starts with y (22 * 7 % 26 = 24), and a piece lost or doubled shifts the
    // letters after it.
    for (size_t i = 0; i < size; ++i)
        piece[i] = static_cast<char>('a' + (offset + int64_t(i)) * 7 % 26);
    return piece;
}

// An answer of size bytes, sent a mebibyte at a time, never held whole by the server either.
LoopbackServer::Answer LongAnswer(int64_t size) {
    // The head states the full size in advance, which lets the client tell a cut connection from a
    // finished answer.
    LoopbackServer::Answer answer =
        LoopbackServer::Respond("200 OK", "", "Content-Length: " + std::to_string(size) + "\r\n", false);
    // The count is on the heap because the callback outlives this function; copies of the callback
    // go on from the same count.
    auto sent = std::make_shared<int64_t>(0);
    answer.more = [sent, size] {
        // The last piece is whatever is left. After that the piece has size zero, and the empty
        // string means there is no more.
        const size_t piece = size_t(std::min<int64_t>(kMiB, size - *sent));
        std::string bytes = Piece(*sent, piece);
        *sent += int64_t(piece);
        return bytes;
    };
    return answer;
}

// Lets a loopback server play the proxy, so that no fetch needs the real host. A test starts a
// server, points the proxy settings or the environment at it, calls Fetch, then checks both the
// outcome and the data folder.
class FetchRunnerTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        WriteFile(ReceivedPath(), kPrevious);
    }

    // Requests for blog.example.com go to server, as to a proxy given by hand.
    void ProxyThrough(const LoopbackServer& server, const std::string& user = {}) {
        ProxyConfig proxy;
        proxy.mode = ProxyConfig::Mode::Manual;
        proxy.host = "127.0.0.1";
        proxy.port = server.Port();
        proxy.user = user;
        Result<ProxySaved> saved = SaveProxy(kHttpProxyName, proxy);
        // A failure here returns from this helper only: the test is marked as failed but runs on.
        ASSERT_TRUE(saved) << saved.ErrorText();
    }

    std::shared_ptr<FetchOutcome> Fetch(int32_t timeoutMs = 30000,
                                        std::shared_ptr<std::atomic<bool>> cancel = nullptr) {
        // A test that never stops its fetch gets a flag of its own that stays false.
        if (!cancel)
            cancel = std::make_shared<std::atomic<bool>>(false);
        FetchRunner runner;
        runner.SetLimits({80, timeoutMs});
        // The spy is connected before the start, so that the signal can't be missed.
        QSignalSpy finished(&runner, &FetchRunner::Finished);
        runner.Start("blog.example.com", "/api/read?filter=text&type=photo", ReceivedPath(), cancel);
        EXPECT_TRUE(finished.wait(120000)) << "the fetch ended";
        // Callers dereference the outcome without a check, so a fetch that never ended gives an
        // error outcome, not a null pointer.
        if (finished.isEmpty())
            return std::make_shared<FetchOutcome>(Error{"no outcome"});
        // The outcome is the signal's second argument. The shared pointer keeps it alive after the
        // runner goes at the end of this method.
        return qvariant_cast<std::shared_ptr<FetchOutcome>>(finished.at(0).at(1));
    }

    std::string ReceivedPath() const { return dataDir_.File("Received.XML"); }

    // Only the received file is in the data folder, with what it held before.
    void ExpectPreviousKept() const {
        // The content shows that the old file wasn't touched; the loop then fails on any other
        // name in the folder, such as a temporary file.
        EXPECT_EQ(ReadFile(ReceivedPath()), kPrevious);
        for (const auto& entry : std::filesystem::directory_iterator(dataDir_.Path()))
            EXPECT_EQ(entry.path().filename(), "Received.XML") << "left behind: " << entry.path();
    }
};

TEST_F(FetchRunnerTest, HostileAnswersEndClearlyAndLeaveThePreviousFile) {
    const std::string local = ", an address on this computer or a private network.";
    struct Case {
        const char* name;
        LoopbackServer::Responder responder;
        int32_t timeoutMs;
        std::string description;
    };
    // Each case has its own server behaviour and the exact text the user must get. The timeout is
    // short only where the case has to run into it.
    const Case cases[] = {
        {"a slow drip",
         [](const std::string&) {
             // One byte every 100 ms is about 10 bytes a second, well below the 100 the message
             // speaks of. The callback never returns an empty string, so only the fetch can end
             // this.
             LoopbackServer::Answer answer = LoopbackServer::Respond("200 OK", "<tumblr>", "", false);
             answer.more = [] { return std::string(" "); };
             answer.pauseMs = 100;
             return answer;
         },
         2000, "The server sent less than 100 bytes a second for 2 seconds."},
        {"a redirect to loopback",
         [](const std::string&) { return LoopbackServer::Redirect("http://127.0.0.1:631/admin"); }, 30000,
         "Redirect refused: the server pointed to http://127.0.0.1:631" + local},
        {"a redirect into a private network",
         [](const std::string&) { return LoopbackServer::Redirect("http://172.20.0.5/"); }, 30000,
         "Redirect refused: the server pointed to http://172.20.0.5" + local},
        {"503 with a long text of the server's own",
         [](const std::string&) {
             // Neither the server's reason phrase nor its body may reach the user: the expected
             // text has the standard phrase for 503 instead.
             return LoopbackServer::Respond(
                 "503 Please re-enter your password at http://evil.example/login " + std::string(2000, 'x'),
                 std::string(100000, 'y'));
         },
         30000, "The server answered HTTP 503 Service Unavailable."},
        {"an answer cut short",
         [](const std::string&) {
             // The head promises 4 MiB, but only the 8 bytes of <tumblr> follow it.
             LoopbackServer::Answer answer = LongAnswer(4 * kMiB);
             answer.more = [] { return std::string(); }; // only the head, then the connection ends
             answer.bytes += "<tumblr>";
             return answer;
         },
         30000, "The connection closed before the whole answer arrived."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.responder);
        // Each server has its own port, so the proxy is saved anew for each case.
        ProxyThrough(server);
        const std::shared_ptr<FetchOutcome> outcome = Fetch(c.timeoutMs);
        EXPECT_FALSE(*outcome);
        EXPECT_EQ(outcome->ErrorText(), c.description);
        ExpectPreviousKept();
    }
}

TEST_F(FetchRunnerTest, ARedirectOffTheSystemProxyIsRefused) {
    // Declared before the proxy, whose answer needs this server's port.
    LoopbackServer secret([](const std::string&) { return LoopbackServer::Respond("200 OK", "<secret/>"); });
    LoopbackServer proxy([&](const std::string&) {
        return LoopbackServer::Redirect("http://127.0.0.1:" + std::to_string(secret.Port()) + "/secret");
    });
    const ScopedEnv httpProxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()));
    // This exempts the loopback address from the proxy, so following the redirect would mean a
    // direct connection to the other server.
    const ScopedEnv noProxy("no_proxy", "127.0.0.1,localhost");
    const std::shared_ptr<FetchOutcome> outcome = Fetch(); // the system proxy is the default
    EXPECT_EQ(outcome->ErrorText(),
              "Redirect refused: the server pointed to http://127.0.0.1:" + std::to_string(secret.Port()) +
                  ", which would not go through the same proxy.");
    // The refusal has to come before any connection to the target, not after its answer.
    EXPECT_TRUE(secret.Requests().empty());
    ExpectPreviousKept();
}

TEST_F(FetchRunnerTest, AHugeAnswerGoesWholeIntoTheFile) {
    const int64_t size = 200 * kMiB;
    LoopbackServer server([&](const std::string&) { return LongAnswer(size); });
    ProxyThrough(server);
    const std::shared_ptr<FetchOutcome> outcome = Fetch();
    ASSERT_TRUE(*outcome) << outcome->ErrorText();
    EXPECT_EQ(outcome->Value().path, ReceivedPath());
    EXPECT_EQ(std::filesystem::file_size(ReceivedPath()), uintmax_t(size));
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print thousands of characters.
    EXPECT_TRUE(outcome->Value().beginning == Piece(0, outcome->Value().beginning.size()));
    EXPECT_GE(outcome->Value().beginning.size(), size_t(kShownCharacters));
    EXPECT_LE(outcome->Value().beginning.size(), size_t(kShownCharacters) * 3)
        << "only the beginning is read back";
    // The end of the file, too, is what the server sent.
    std::ifstream file(ReceivedPath(), std::ios::binary);
    // With the right size, the right last 4096 bytes also rule out a piece missing or repeated on
    // the way, since either would shift the pattern.
    file.seekg(size - 4096);
    std::string tail(4096, '\0');
    file.read(tail.data(), 4096);
    EXPECT_TRUE(tail == Piece(size - 4096, 4096));
}

TEST_F(FetchRunnerTest, AnEmptyAnswerOrAStopChangesNothing) {
    LoopbackServer empty([](const std::string&) { return LoopbackServer::Respond("200 OK", ""); });
    ProxyThrough(empty);
    const std::shared_ptr<FetchOutcome> outcome = Fetch();
    EXPECT_TRUE(*outcome) << outcome->ErrorText();
    // An empty answer counts as a success, and the empty path tells the caller that no file was
    // written.
    EXPECT_EQ(outcome->Value().path, "");
    ExpectPreviousKept();

    // An endless answer, stopped once some of it is in the temporary file.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // No Content-Length this time, so nothing tells the client where the answer would end.
    LoopbackServer endless([cancel](const std::string&) {
        LoopbackServer::Answer answer = LoopbackServer::Respond("200 OK", "", "", false);
        auto sent = std::make_shared<int>(0);
        // The eighth call sets the flag, when seven mebibytes have been handed out. The flag is
        // shared with the fetch and atomic, so it may be set from another thread.
        answer.more = [cancel, sent] {
            if (++*sent == 8)
                cancel->store(true);
            return Piece(0, size_t(kMiB));
        };
        return answer;
    });
    ProxyThrough(endless);
    const std::shared_ptr<FetchOutcome> stopped = Fetch(30000, cancel);
    EXPECT_FALSE(*stopped);
    // A stop is also an outcome without a value; Cancelled tells it from a real error.
    EXPECT_TRUE(stopped->Cancelled());
    ExpectPreviousKept();
}

// A file-size limit makes writes fail as a full disk does, without a file system of its own.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. When it is ignored, the write returns EFBIG, whose
        // text is the "File too large" expected below.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit goes first: with the old handler back while the limit still held, a large
        // write could end the process.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit and the handler a second time, when it goes out of scope.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(FetchRunnerTest, AWriteThatFailsEndsTheFetchWithNothingHalfWritten) {
    LoopbackServer server([](const std::string&) { return LongAnswer(8 * kMiB); });
    ProxyThrough(server);
    std::shared_ptr<FetchOutcome> outcome;
    {
        // The limit holds for every file the process writes, so it covers the fetch alone and is
        // gone before the checks. The answer is 8 MiB, the limit 1 MiB, so the write must fail
        // partway.
        const FileSizeLimit limit(kMiB);
        outcome = Fetch();
    }
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(outcome->ErrorText(), "Can't write " + ReceivedPath() +
                                        ": File too large. The XML received before is left as it was.");
    ExpectPreviousKept();
}

// A proxy user whose password no keyring told: the proxy's request for a login says so, and
// where to give it.
TEST_F(FetchRunnerTest, ALoginRequestForAUserWithoutAKnownPasswordSaysSo) {
    FakeKeyring keyring;
    // The password lookup gets no reply at all, which the message must tell as "no keyring
    // answered".
    keyring.SetAnswering(FakeKeyring::Answering::Never);
    LoopbackServer proxy([](const std::string& head) {
        EXPECT_EQ(head.find("Proxy-Authorization"), std::string::npos) << "no empty password is sent";
        return LoopbackServer::Respond("407 Proxy Authentication Required", "",
                                       "Proxy-Authenticate: Basic realm=\"lan\"\r\n");
    });
    SettingsStore store;
    Status status;
    // The settings are written key by key, as text, so the user name is stored without any
    // password going along.
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"Mode", "2"},
                                     {"Kind", "0"},
                                     {"Host", "127.0.0.1"},
                                     {"Port", std::to_string(proxy.Port())},
                                     {"User", "alice"}})
        ASSERT_TRUE((status = store.SetText(kHttpProxyName, key, value))) << status.ErrorText();
    ASSERT_TRUE((status = store.Sync())) << status.ErrorText();

    const std::shared_ptr<FetchOutcome> outcome = Fetch();
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(outcome->ErrorText(),
              "The proxy asks for a login, and the password of the proxy user \"alice\" is "
              "not known: no keyring answered. Enter it under Proxy... and try again.");
    // Without a password there is nothing to try again with, so the 407 isn't followed by a second
    // request.
    EXPECT_EQ(proxy.Requests().size(), 1u);
    ExpectPreviousKept();
}

} // namespace
} // namespace ql::test
