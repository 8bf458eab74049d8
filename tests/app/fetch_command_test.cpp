// The batch fetch (--fetch) in this process, with a stand-in for the whole-blog fetch that records
// the request it is given: the arguments, where the key comes from and that it is never shown,
// the progress line, and the outcomes. There is no session bus: the keyring is the test's own
// or none.

#include "app/fetch_command.h"

#include "tests/http/scoped_env.h"
#include "tests/proxy/fake_keyring.h"
#include "tests/proxy/manual_proxy.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace ql {
namespace {

using test::FakeKeyring;
using test::ScopedEnv;

// Expected after the reason in each refusal with exit code 2. Failures with exit code 1 come
// without it.
constexpr const char* kUsage =
    "Usage: quiverleaf --fetch HOST [--tag TAG] [--api v1|v2] [--update] [--text-posts] OUT\n";
// Says where the key may come from without repeating what was typed. It has no line end; the tests
// add it.
constexpr const char* kKeyOptionText =
    "The API key is never taken from the command line, where other users of the machine can read it: set "
    "QUIVERLEAF_TUMBLR_API_KEY, or store the key with API key... in the window.";
// Stands alone when a keyring answers but holds no key, and is followed by the keyring's own
// reason when none answers.
constexpr const char* kNoKeyText =
    "Tumblr API v2 needs an OAuth consumer key: set QUIVERLEAF_TUMBLR_API_KEY to it, "
    "or store it with API key... in the window.";

// Reads the bytes as they are. A file that cannot be opened gives an empty text, just as an empty
// file does.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The exit code starts at -1, which no test expects, so a value that was never set cannot pass.
// err stays empty when Run was given a descriptor for standard error; the caller then reads the
// text from its own end.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Each test has its own folder (the settings file lives below it), no key in the environment,
// and a stand-in fetch that answers with result_ after telling progress_.
class FetchCommandTest : public ::testing::Test {
  protected:
    // mkdtemp writes the name it chose over the X's, so it needs a writable copy of the pattern,
    // and root_ is set again from the result.
    FetchCommandTest() : root_(std::filesystem::temp_directory_path() / "quiverleaf-fetch-test-XXXXXX") {
        std::string pattern = root_.string();
        root_ = mkdtemp(pattern.data());
        // The path is set for the whole process and counts for QSettings objects made afterwards,
        // so it has to be set before a command runs. Each test points it at its own folder.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(root_.string()));
    }
    ~FetchCommandTest() override { std::filesystem::remove_all(root_); }

    std::string Path(const std::string& name) const { return (root_ / name).string(); }

    // Replaces the whole file, so a second call also drops the groups the first one wrote. The
    // stream is a temporary and closes at the end of the statement, so the text is on disk before
    // the command reads it.
    void WriteSettings(const std::string& text) {
        std::filesystem::create_directories(root_ / "Fernhollow");
        std::ofstream(root_ / "Fernhollow/Quiverleaf.ini") << text;
    }

    // Runs the command with standard output and error caught (standard error on errFd instead
    // when one is given).
    Outcome Run(const std::vector<std::string>& arguments, int errFd = -1) {
        // Afterwards requests_ holds only what this run asked for, and an empty list means that no
        // fetch was started.
        requests_.clear();
        // What the test program itself has buffered must go out before the descriptors are
        // changed, or it would end up in the caught text.
        std::fflush(stdout);
        std::fflush(stderr);
        // These copies keep the real output and error reachable while descriptors 1 and 2 point
        // elsewhere; the command writes to them as it would in the program.
        const int savedOut = dup(STDOUT_FILENO);
        const int savedErr = dup(STDERR_FILENO);
        const std::string outPath = Path("stdout");
        const std::string errPath = Path("stderr");
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = errFd >= 0 ? errFd : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Takes the place of the real fetch: it notes the request, tells the prepared steps in
        // order, lets the test act through onFetch_ and answers with result_. Nothing goes over
        // the network.
        const BlogFetcher fetch = [this](const BlogFetchRequest& request, const std::atomic<bool>& cancel,
                                         const std::function<void(const BlogFetchProgress&)>& progress) {
            requests_.push_back(request);
            for (const BlogFetchProgress& step : progress_)
                progress(step);
            // Calling an empty std::function would throw, and most tests set none. It comes after
            // the progress and before the answer, while the command is still waiting for the
            // fetch.
            if (onFetch_)
                onFetch_(cancel);
            return result_;
        };
        Outcome outcome;
        outcome.exitCode = RunFetchCommand(arguments, "/usr/bin/quiverleaf", fetch);
        // Flushed while the descriptors still lead to the files; text left in the buffers would
        // otherwise appear on the real output and be missing from the outcome.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut, STDOUT_FILENO);
        dup2(savedErr, STDERR_FILENO);
        close(savedOut);
        close(savedErr);
        close(out);
        // A descriptor passed in by the caller stays the caller's to close.
        if (errFd < 0)
            close(err);
        outcome.out = ReadAll(outPath);
        outcome.err = errFd < 0 ? ReadAll(errPath) : "";
        return outcome;
    }

    std::filesystem::path root_;
    // Clears the variable for the test, so that a key set on the developer's machine cannot reach
    // a request. A test that needs a key sets a ScopedEnv of its own on top.
    ScopedEnv noKey_{kApiKeyVariable, std::nullopt};
    std::vector<BlogFetchRequest> requests_;
    // Empty unless a test fills it, so most runs tell no step at all.
    std::vector<BlogFetchProgress> progress_;
    std::function<void(const std::atomic<bool>&)> onFetch_;
    // A plain success, so that a test needs to set this only for another outcome. The 1500 bytes
    // appear as 1.5 KB in the summary.
    Result<BlogFetchReport> result_ = BlogFetchReport{.posts = 3, .newPosts = 3, .calls = 2, .bytes = 1500};
};

TEST_F(FetchCommandTest, WrongArgumentsGiveTheReasonAndTheUsageAndFetchNothing) {
    const std::string out = Path("blog.xml");
    // An option takes the next argument as its value, so in "--tag OUT" the path is the tag and
    // OUT is missing. A last "--api" is told for its missing value, not for its place. "--api v1
    // --api=v2" counts as twice, since both spellings are the same option. --text-posts fails
    // without --api because v1 is the default. "-" is refused here, though as OutFileName of the
    // batch mode it means standard output.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "--fetch needs a HOST and an OUT file."},
        {{"blog.example"}, "--fetch needs a HOST and an OUT file."},
        {{"blog.example", out, "extra"}, "--fetch needs a HOST and an OUT file."},
        {{"blog.example", "--tag", out}, "--fetch needs a HOST and an OUT file."},
        {{"blog.example", out, "--update"}, "OUT comes last, after the options."},
        {{"blog.example", "--api", "v3", out}, "--api takes v1 or v2."},
        {{"blog.example", out, "--api"}, "--api takes v1 or v2."},
        {{"blog.example", "--api", "v1", "--api=v2", out}, "--api is given twice."},
        {{"blog.example", "--tag=", out}, "--tag needs a TAG."},
        {{"blog.example", "--tag", "a", "--tag", "b", out}, "--tag is given twice."},
        {{"blog.example", "--update", "--update", out}, "--update is given twice."},
        {{"blog.example", "--update=yes", out}, "--update takes no value."},
        {{"blog.example", "--text-posts", out}, "--text-posts needs --api v2."},
        {{"blog.example", "--verbose", out}, "Unknown option --verbose."},
        {{"blog.example", "-"}, "OUT must name the backup file to write."},
        {{"", out}, "HOST is empty."},
    };
    for (const auto& [arguments, reason] : cases) {
        // Several cases share one reason, so the number of arguments is added to tell them apart
        // when one fails.
        SCOPED_TRACE(reason + " (" + std::to_string(arguments.size()) + " arguments)");
        const Outcome outcome = Run(arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.err, reason + "\n" + kUsage);
        EXPECT_EQ(outcome.out, "");
        // The arguments are judged before anything is fetched; a refused command must not have
        // called the fetch even once.
        EXPECT_TRUE(requests_.empty());
    }
}

TEST_F(FetchCommandTest, AnOptionThatSeemsToGiveTheKeyIsRefusedWithoutRepeatingIt) {
    const std::string secret = "c0nsumerKeyGivenOnTheCommandLine";
    // The spellings cover a value as its own argument and one after "=", capitals with an
    // underscore, and names that hold "token" or "consumer" in place of "key".
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"--key", secret},
                                               {"--api-key=" + secret},
                                               {"--API_KEY", secret},
                                               {"--token", secret},
                                               {"-k", secret},
                                               {"--oauth-consumer=" + secret}}) {
        SCOPED_TRACE(options[0]);
        std::vector<std::string> arguments = {"blog.example", "--api", "v2"};
        // The option stands among arguments that are right by themselves, with OUT still last, so
        // the refusal can only be due to the option.
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(Path("blog.json"));
        const Outcome outcome = Run(arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        // -k alone names no key: an unknown option, and its value is no positional argument.
        if (options[0] == "-k")
            EXPECT_EQ(outcome.err, "Unknown option -k.\n" + std::string(kUsage));
        else
            EXPECT_EQ(outcome.err, kKeyOptionText + std::string("\n") + kUsage);
        // Also holds for -k, whose message names the option but must leave out the value after it.
        EXPECT_EQ(outcome.err.find(secret), std::string::npos);
        EXPECT_TRUE(requests_.empty());
    }
}

// The request: the arguments, the work folder beside OUT, the stored proxy as the window's
// fetch reads it, and for API v2 the stored address and the key.
TEST_F(FetchCommandTest, TheRequestComesFromTheArgumentsAndTheStoredSettings) {
    // The address ends in a slash, which the request below no longer has. The proxy group is the
    // one the window's fetch reads.
    WriteSettings("[General]\nAPI%20v2%20Address=http://127.0.0.1:8080/\n"
                  "[HTTP%20Proxy]\nMode=2\nKind=0\nHost=proxy.example\nPort=3128\n");
    // Set before the API v1 run as well, which shows that a key at hand is still left out of a v1
    // request.
    ScopedEnv key(kApiKeyVariable, "env-key-0123");
    std::filesystem::create_directories(Path("backups"));
    const std::string v1Out = Path("backups/blog.xml");
    Outcome outcome = Run({"blog.example", v1Out});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // The sizes count in thousands: 1500 bytes are 1.5 KB.
    EXPECT_EQ(outcome.out, "Fetched 3 posts of blog.example into " + v1Out + " (2 calls, 1.5 KB).\n");
    ASSERT_EQ(requests_.size(), 1u);
    // A copy, because the next Run clears requests_.
    BlogFetchRequest v1 = requests_[0];
    EXPECT_EQ(v1.api, BlogApi::V1);
    EXPECT_EQ(v1.host, "blog.example");
    EXPECT_EQ(v1.tag, "");
    EXPECT_EQ(v1.v1Port, 80);
    EXPECT_EQ(v1.output, v1Out);
    // The work folder is hidden beside OUT and named after it, so two backups in one folder do not
    // share their unfinished fetches.
    EXPECT_EQ(v1.workFolder, Path("backups/.blog.xml.fetch"));
    EXPECT_FALSE(v1.update);
    EXPECT_FALSE(v1.textPosts);
    EXPECT_EQ(v1.apiKey, "") << "API v1 takes no key";
    EXPECT_EQ(v1.proxy, test::Manual(ProxyConfig::Kind::Http, "proxy.example", 3128));
    // No start and no count: the command asks for the whole blog.
    EXPECT_FALSE(v1.start.has_value());
    EXPECT_FALSE(v1.count.has_value());

    const std::string v2Out = Path("blog.json");
    std::ofstream(v2Out) << "{}";
    // The two counts differ so that the message shows which is used where: one new post added,
    // four held in all. The single post and call also test the singular forms.
    result_ = BlogFetchReport{.posts = 4, .newPosts = 1, .calls = 1, .bytes = 850};
    // Options may stand before HOST and on either side of it as long as OUT is last, and the API's
    // name is taken in capitals too.
    outcome =
        Run({"--text-posts", "blog.example", "--update", "--api", "V2", "--tag", "cats and dogs", v2Out});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out,
              "Added 1 new post to " + v2Out + ", which now holds 4 posts (1 call, 850 bytes).\n");
    ASSERT_EQ(requests_.size(), 1u);
    // A reference into requests_, good only until the next Run clears the list.
    const BlogFetchRequest& v2 = requests_[0];
    EXPECT_EQ(v2.api, BlogApi::V2);
    EXPECT_EQ(v2.tag, "cats and dogs");
    EXPECT_TRUE(v2.textPosts);
    EXPECT_TRUE(v2.update);
    EXPECT_EQ(v2.v2Address, "http://127.0.0.1:8080");
    EXPECT_EQ(v2.apiKey, "env-key-0123");
    EXPECT_EQ(v2.workFolder, Path(".blog.json.fetch"));

    // An address that can't be used is said, and the default taken.
    WriteSettings("[General]\nAPI%20v2%20Address=https://mirror.example/v2\n");
    // The new settings hold an address with a path, of which only a host and a port are allowed.
    // The command warns and goes on with the default address. Both spellings with "=" are used
    // here.
    outcome = Run({"blog.example", "--api=v2", "--tag=art", v2Out});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err,
              "The settings file's \"API v2 Address\", \"https://mirror.example/v2\", is not an http or "
              "https address of a host with at most a port. API v2 calls go to https://api.tumblr.com.\n");
    // Without --update the summary counts all the posts of the report, 4, and not the new ones.
    // Sizes below 1000 are given in bytes.
    EXPECT_EQ(outcome.out,
              "Fetched 4 posts of blog.example tagged \"art\" into " + v2Out + " (1 call, 850 bytes).\n");
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].v2Address, "https://api.tumblr.com");
    // The second WriteSettings replaced the whole file, so the proxy of the first one is gone and
    // the default is back.
    EXPECT_EQ(requests_[0].proxy, ProxyConfig{});
}

TEST_F(FetchCommandTest, TheV2KeyComesFromTheEnvironmentElseTheKeyringAndIsNeverShown) {
    const std::string out = Path("blog.json");
    {
        // The blocks limit how long each keyring lives, so that the last run of the test finds
        // none.
        FakeKeyring keyring;
        keyring.Put("Tumblr API v2 key", "stored-key-4567");
        {
            // The blanks and the line end around the key, as a shell or a file may leave them, are
            // cut off before it is used. The keyring holds another key, so the request shows that
            // the environment comes first.
            ScopedEnv key(kApiKeyVariable, "  env-key-0123\n");
            // The failure text repeats the key on purpose. The command must put "(the API key)" in
            // its place before printing, so "the key env-key-0123." becomes "the key (the API
            // key).".
            result_ = Error{"The API refused the key env-key-0123. What was fetched is kept."};
            const Outcome outcome = Run({"blog.example", "--api", "v2", out});
            EXPECT_EQ(outcome.exitCode, 1);
            ASSERT_EQ(requests_.size(), 1u);
            EXPECT_EQ(requests_[0].apiKey, "env-key-0123");
            EXPECT_EQ(outcome.err, "Can't fetch the blog.\n\nThe API refused the key (the API key). What was "
                                   "fetched is kept.\n");
            EXPECT_EQ(outcome.out, "");
        }
        result_ = BlogFetchReport{};
        // A variable that is not set and one that holds only a blank both count as no key, and the
        // keyring's is taken.
        for (const std::optional<std::string>& unset :
             {std::optional<std::string>(), std::optional<std::string>(" ")}) {
            ScopedEnv key(kApiKeyVariable, unset);
            const Outcome outcome = Run({"blog.example", "--api", "v2", out});
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            ASSERT_EQ(requests_.size(), 1u);
            EXPECT_EQ(requests_[0].apiKey, "stored-key-4567");
            // Joining the two streams checks both at once: the summary must be there, and nothing
            // else, neither a warning nor the key.
            EXPECT_EQ(outcome.out + outcome.err,
                      "Fetched 0 posts of blog.example into " + out + " (0 calls, 0 bytes).\n");
        }
        // The escape ends before "k", which is no hexadecimal digit, so the text holds the
        // character U+0001. A bad key in the environment is an error; the good one in the keyring
        // is not taken instead.
        ScopedEnv key(kApiKeyVariable, "env\x01key");
        const Outcome outcome = Run({"blog.example", "--api", "v2", out});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err,
                  "QUIVERLEAF_TUMBLR_API_KEY does not hold an OAuth consumer key.\n\nThe key holds "
                  "control characters.\n");
        EXPECT_TRUE(requests_.empty());
    }
    {
        // This keyring answers but has no such key, so the message carries no reason from the
        // keyring.
        FakeKeyring keyring; // holding no key
        const Outcome outcome = Run({"blog.example", "--api", "v2", out});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, kNoKeyText + std::string("\n"));
        EXPECT_TRUE(requests_.empty());
    }
    // No keyring answers.
    const Outcome outcome = Run({"blog.example", "--api", "v2", out});
    EXPECT_EQ(outcome.exitCode, 1);
    // Only the beginning and the end are compared, because the reason in the brackets comes from
    // the system and may differ between machines.
    EXPECT_EQ(outcome.err.rfind(kNoKeyText + std::string("\n\nNo keyring answered ("), 0), 0u) << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with("): the API key is not known.\n")) << outcome.err;
    EXPECT_TRUE(requests_.empty());
}

TEST_F(FetchCommandTest, AFolderForOutOrNothingToUpdateIsRefusedBeforeFetching) {
    std::filesystem::create_directories(Path("folder"));
    // The path "none/" does not exist; its final slash alone marks it as a folder. An update of a
    // missing file is refused at once, before a fetch could spend any calls.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"blog.example", Path("folder")},
         Path("folder") + " is a folder: OUT names the backup file to write."},
        {{"blog.example", Path("none") + "/"},
         Path("none") + "/ is a folder: OUT names the backup file to write."},
        {{"blog.example", "--update", Path("missing.xml")},
         "Nothing to update: " + Path("missing.xml") +
             " does not exist. Fetch the blog without --update first."},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(message);
        const Outcome outcome = Run(arguments);
        // The arguments have the right form, so this is a failure with exit code 1 and without the
        // usage, unlike the refusals with 2.
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, message + "\n");
        EXPECT_TRUE(requests_.empty());
    }
}

// A failure is FetchBlog's words after our lead; SIGINT sets the cancel flag the fetch watches,
// and a cancel says where what was fetched is kept. Afterwards SIGINT is as it was.
TEST_F(FetchCommandTest, AFailureOrACtrlCSaysWhatWasKept) {
    const std::string out = Path("blog.xml");
    result_ = Error{"The blog has no page 3. What was fetched is kept for the next fetch."};
    Outcome outcome = Run({"blog.example", out});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(
        outcome.err,
        "Can't fetch the blog.\n\nThe blog has no page 3. What was fetched is kept for the next fetch.\n");
    EXPECT_EQ(outcome.out, "");

    bool cancelSeen = false;
    // raise returns only after the signal's handler has run in this thread, so the flag can be
    // read right after it. Without a handler in place SIGINT would end the whole test program
    // here.
    onFetch_ = [&cancelSeen](const std::atomic<bool>& cancel) {
        std::raise(SIGINT);
        cancelSeen = cancel.load();
    };
    // A cancelled fetch has an error of its own kind, which leads to another message than a
    // failure, without the "Can't fetch the blog." lead.
    result_ = Error::Cancelled();
    outcome = Run({"blog.example", out});
    EXPECT_TRUE(cancelSeen);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, "The fetch was cancelled. What it fetched so far is kept in " +
                               Path(".blog.xml.fetch") + "; the same command goes on from there.\n");
    struct sigaction now {};
    // With a null second argument sigaction changes nothing and only reports the present handling,
    // which must be the default one the test started with.
    ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// On a terminal, one line is written over in place with each step; elsewhere nothing is.
TEST_F(FetchCommandTest, ProgressIsOneLineOnATerminalOnly) {
    // The steps are chosen for their widths and forms: the second is the longest, through its
    // waiting time, and the shorter third must cover it. A total of 0 means that it is not known,
    // so "of" is left out.
    progress_ = {
        {.calls = 1, .posts = 50, .totalPosts = 120, .bytes = 51200},
        {.calls = 2, .posts = 100, .totalPosts = 120, .bytes = 2'500'000, .waitSeconds = 1834},
        {.calls = 3, .posts = 120, .totalPosts = 0, .bytes = 3'140'000'000},
    };
    result_ = BlogFetchReport{.posts = 120, .newPosts = 120, .calls = 3, .bytes = 3'140'000'000};
    const std::string out = Path("blog.xml");
    const std::string summary = "Fetched 120 posts of blog.example into " + out + " (3 calls, 3.1 GB).\n";
    // Standard error is a file in this run, so the steps must leave nothing there and only the
    // summary is written.
    Outcome outcome = Run({"blog.example", out});
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, summary);

    int master = -1;
    int terminal = -1;
    // A pair of connected descriptors: what the command writes to terminal, which counts as a real
    // terminal for it, can be read from master.
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    outcome = Run({"blog.example", out}, terminal);
    // Closed before reading: once no descriptor for the terminal side is open, read stops giving
    // data after the last bytes and the loop ends. With it open, read would wait for more.
    close(terminal);
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<size_t>(got));
    close(master);
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, summary);
    const std::string first = "1 call, 50 of 120 posts, 51.2 KB";
    const std::string second = "2 calls, 100 of 120 posts, 2.5 MB, waiting 1834 s for the hourly limit";
    const std::string third = "3 calls, 120 posts, 3.1 GB";
    // Each step starts with a carriage return and writes over the one before. The third is 26
    // characters and the second 70, so 44 blanks cover the rest. At the end 26 blanks are enough
    // to clear the line, since the remainder is blank already, and a last return leaves the cursor
    // at its start.
    EXPECT_EQ(shown, "\r" + first + "\r" + second + "\r" + third +
                         std::string(second.size() - third.size(), ' ') + "\r" +
                         std::string(third.size(), ' ') + "\r");
}

} // namespace
} // namespace ql
