// `quiverleaf --fetch` through the built programs, against HTTP servers on 127.0.0.1: the batch
// program starts the fetch's own program, which takes its proxy and API v2 address from the
// settings file and its key from the environment. No test reaches the outside network or a
// keyring.
#include "tests/http/loopback_server.h"
#include "tests/http/scoped_env.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace ql {
namespace {

using namespace test;

constexpr const char* kUsage =
    "Usage: quiverleaf --fetch HOST [--tag TAG] [--api v1|v2] [--update] [--text-posts] OUT\n";

class FetchTest : public ::testing::Test {
  protected:
    RunResult Run(const std::vector<std::string>& arguments) {
        return RunProgram(QUIVERLEAF_PROGRAM, Fetch(arguments), home_);
    }
    static std::vector<std::string> Fetch(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--fetch");
        return arguments;
    }

    void WriteSettings(const std::string& text) {
        std::filesystem::create_directories(home_.Path() + "/config/Fernhollow");
        WriteFile(home_.Path() + "/config/Fernhollow/Quiverleaf.ini", text);
    }
    // Every call goes through server as the manual HTTP proxy.
    void UseProxy(const LoopbackServer& server) {
        WriteSettings(
            "[HTTP%20Proxy]\nMode=2\nKind=0\nHost=127.0.0.1\nPort=" + std::to_string(server.Port()) + "\n");
    }

    TempDir home_;
    TempDir work_;
    ScopedEnv noKey_{"QUIVERLEAF_TUMBLR_API_KEY", std::nullopt};
};

// Refused before any call: wrong arguments, and API v2 without a key (no keyring answers here).
TEST_F(FetchTest, WrongArgumentsAndAMissingKeyAreSaidBeforeAnyCall) {
    RunResult run = Run({});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "--fetch needs a HOST and an OUT file.\n" + std::string(kUsage));
    EXPECT_EQ(run.out, "");

    run = Run({"blog.example", "--api", "v2", work_.File("blog.json")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(
        run.err.rfind("Tumblr API v2 needs an OAuth consumer key: set QUIVERLEAF_TUMBLR_API_KEY to it, or "
                      "store it with API key... in the window.\n\nNo keyring answered (",
                      0),
        0u)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(work_.File("blog.json")));
}

// The calls go to the stored address with the key of the environment; the key shows nowhere.
TEST_F(FetchTest, V2CallsGoToTheStoredAddressWithTheKeyFromTheEnvironment) {
    LoopbackServer server([](const std::string&) {
        return LoopbackServer::Respond("401 Unauthorized", R"({"meta":{"status":401,"msg":"Unauthorized"}})",
                                       "Content-Type: application/json\r\n");
    });
    WriteSettings("[General]\nAPI%20v2%20Address=http://127.0.0.1:" + std::to_string(server.Port()) + "/\n");
    const std::string key = "e2eConsumerKey0123456789abcdef";
    ScopedEnv withKey("QUIVERLEAF_TUMBLR_API_KEY", key);
    const std::string out = work_.File("blog.json");
    const RunResult run = Run({"blog.example", "--api", "v2", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("Can't fetch the blog.\n\n", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find(key), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find(key), std::string::npos) << run.out;
    const std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(RequestLine(requests[0]).find("blog.example"), std::string::npos) << RequestLine(requests[0]);
    EXPECT_NE(RequestLine(requests[0]).find(key), std::string::npos) << RequestLine(requests[0]);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A v1 fetch through the stored proxy: the backup written is one the batch mode reads.
TEST_F(FetchTest, AV1FetchGoesThroughTheStoredProxyAndWritesABackupTheBatchModeReads) {
    const std::string page =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<tumblr version=\"1.0\"><tumblelog name=\"blog\" title=\"Blog\"/>"
        "<posts start=\"0\" total=\"2\">"
        "<post id=\"2\" url=\"http://blog.example/post/2\" url-with-slug=\"http://blog.example/"
        "post/2/b\" type=\"photo\" unix-timestamp=\"1700000200\">"
        "<photo-url max-width=\"1280\">http://media.example/b_1280.jpg</photo-url></post>"
        "<post id=\"1\" url=\"http://blog.example/post/1\" url-with-slug=\"http://blog.example/"
        "post/1/a\" type=\"photo\" unix-timestamp=\"1700000100\">"
        "<photo-url max-width=\"1280\">http://media.example/a_1280.jpg</photo-url></post>"
        "</posts></tumblr>";
    const std::string empty =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr version=\"1.0\">"
        "<tumblelog name=\"blog\" title=\"Blog\"/><posts start=\"2\" total=\"2\"></posts></tumblr>";
    LoopbackServer proxy([&](const std::string& request) {
        const bool first = RequestLine(request).find("start=") == std::string::npos ||
                           RequestLine(request).find("start=0") != std::string::npos;
        return LoopbackServer::Respond("200 OK", first ? page : empty, "Content-Type: text/xml\r\n");
    });
    UseProxy(proxy);
    const std::string out = work_.File("blog.xml");
    RunResult run = Run({"blog.example", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Fetched 2 posts of blog.example into " + out + " (", 0), 0u) << run.out;
    const std::vector<std::string> requests = proxy.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(RequestLine(requests[0]).rfind("GET http://blog.example/api/read", 0), 0u)
        << RequestLine(requests[0]);

    run = RunProgram(QUIVERLEAF_PROGRAM, {out, "18", "", "0", "-"}, home_);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Newest first, as the blog gives them: the walk visits them from the last.
    EXPECT_EQ(run.out, "http://media.example/a_1280.jpg\r\nhttp://media.example/b_1280.jpg");
}

// Ctrl+C while a call waits for its answer: the fetch stops, says where what it fetched is
// kept, and ends with status 1 rather than by the signal.
TEST_F(FetchTest, CtrlCCancelsTheFetchAndSaysWhereWhatWasFetchedIsKept) {
    std::promise<void> called;
    std::once_flag once;
    LoopbackServer proxy([&](const std::string&) {
        std::call_once(once, [&] { called.set_value(); });
        return LoopbackServer::Stall();
    });
    UseProxy(proxy);
    const std::string out = work_.File("blog.xml");
    const StartedProgram started = StartProgram(QUIVERLEAF_PROGRAM, Fetch({"blog.example", out}), home_);
    const bool calledInTime =
        called.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!calledInTime)
        kill(started.pid, SIGKILL);
    ASSERT_TRUE(calledInTime) << "the fetch never called: " << WaitForProgram(started).err;
    ASSERT_EQ(kill(started.pid, SIGINT), 0);
    const RunResult run = WaitForProgram(started);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "The fetch was cancelled. What it fetched so far is kept in " +
                           work_.File(".blog.xml.fetch") + "; the same command goes on from there.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
} // namespace ql
