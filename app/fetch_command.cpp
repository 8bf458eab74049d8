/*
 * Turns the arguments of a batch fetch into one BlogFetchRequest, runs the fetcher it is handed
 * and reports the outcome as text and an exit status. The arguments are checked first, then the
 * output path, then the stored settings and, for API v2, the key, so a wrong call ends before the
 * fetcher runs. The SIGINT handler and the fetcher share one flag, g_cancel, which is cleared just
 * before the handler is installed and read again before the fetch. Progress is drawn in place on
 * standard error and blanked before the closing message, while the summary goes to standard
 * output.
 */
#include "app/fetch_command.h"

#include "app/command_line.h"

#include "services/messages/messages.h"
#include "services/proxy/api_key.h"
#include "services/proxy/proxy_settings.h"
#include "services/settings_store/settings_store.h"
#include "services/settings_store/v2_address.h"
#include "services/support/paths.h"
#include "services/support/text_ops.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include <unistd.h>

namespace ql {
namespace {

// The variable's name is spelled out in this text and the next, so both must follow a change of
// kApiKeyVariable, which is what FindApiKey reads.
constexpr const char* kKeyOptionText =
    "The API key is never taken from the command line, where other users of the machine can read it: set "
    "QUIVERLEAF_TUMBLR_API_KEY, or store the key with API key... in the window.";
constexpr const char* kNoKeyText =
    "Tumblr API v2 needs an OAuth consumer key: set QUIVERLEAF_TUMBLR_API_KEY to it, "
    "or store it with API key... in the window.";
constexpr const char* kFetchFailedLead = "Can't fetch the blog.";

struct FetchArguments {
    BlogApi api = BlogApi::V1;
    std::string host;
    std::string tag;
    std::string output;
    bool update = false;
    bool textPosts = false;
};

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, and bytes above 127 are negative where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// An option that seems meant to hand over the key (--key, --api-key=..., --token): refused with
// a reason of its own, and never repeated.
bool LooksLikeKeyOption(std::string_view name) {
    // A match anywhere in the name counts, in either case: --Api-Key becomes --api-key and
    // contains "key". A new option whose name holds one of these words would be refused here
    // before its own branch is reached.
    const std::string lower = Lower(name);
    for (const char* word : {"key", "token", "secret", "oauth"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

// The arguments after "--fetch", or the reason they are wrong (one line, shown before the usage).
Result<FetchArguments> ParseFetchArguments(const std::vector<std::string>& arguments) {
    FetchArguments parsed;
    std::vector<std::string> positional;
    // Naming --api v1 leaves parsed.api at its default, so repeats of --tag and --api are tracked
    // separately; for --update and --text-posts the parsed flag itself shows the repeat.
    bool tagGiven = false;
    bool apiGiven = false;
    bool endsWithPositional = false;
    for (size_t k = 0; k < arguments.size(); ++k) {
        const std::string& argument = arguments[k];
        // An empty argument and a lone "-" count as positional, so the checks after the loop judge
        // them as HOST or OUT instead of the option branches.
        endsWithPositional = argument.size() < 2 || argument[0] != '-';
        if (endsWithPositional) {
            positional.push_back(argument);
            continue;
        }
        const size_t equals = argument.find('=');
        // Without an '=' the position is npos and substr takes the whole argument. Otherwise the
        // first '=' divides it, so --tag=a=b has the name --tag and the value a=b.
        const std::string name = argument.substr(0, equals);
        if (LooksLikeKeyOption(name))
            return Error{kKeyOptionText};
        std::optional<std::string> value;
        if (equals != std::string::npos)
            value = argument.substr(equals + 1);

        if (name == "--tag" || name == "--api") {
            // The next argument is taken whatever it starts with, so "--tag --update" asks for the
            // tag "--update". The form "--tag=" already has a value, an empty one, so it takes
            // nothing more and is refused below.
            if (!value && k + 1 < arguments.size())
                value = arguments[++k];
            bool& given = name == "--tag" ? tagGiven : apiGiven;
            if (given)
                return Error{name + " is given twice."};
            given = true;
            if (name == "--tag") {
                if (!value || value->empty())
                    return Error{"--tag needs a TAG."};
                parsed.tag = *value;
            } else if (value && Lower(*value) == "v1") {
                parsed.api = BlogApi::V1;
            } else if (value && Lower(*value) == "v2") {
                parsed.api = BlogApi::V2;
            } else {
                return Error{"--api takes v1 or v2."};
            }
        } else if (name == "--update" || name == "--text-posts") {
            // A value is refused rather than ignored, since --update=no would otherwise switch the
            // update on.
            if (value)
                return Error{name + " takes no value."};
            bool& flag = name == "--update" ? parsed.update : parsed.textPosts;
            if (flag)
                return Error{name + " is given twice."};
            flag = true;
        } else {
            return Error{"Unknown option " + PrintableName(name) + "."};
        }
    }
    if (positional.size() != 2)
        return Error{"--fetch needs a HOST and an OUT file."};
    // A value taken by --tag or --api does not count as positional, so "HOST OUT --tag x" has two
    // positional arguments but still ends with an option and is refused.
    if (!endsWithPositional)
        return Error{"OUT comes last, after the options."};
    parsed.host = positional[0];
    parsed.output = positional[1];
    if (parsed.host.empty())
        return Error{"HOST is empty."};
    // The work folder is named after OUT and --update needs an existing file there, so standard
    // output cannot stand in for it.
    if (parsed.output.empty() || parsed.output == "-")
        return Error{"OUT must name the backup file to write."};
    // Tested after the loop because --api may come before or after --text-posts.
    if (parsed.textPosts && parsed.api != BlogApi::V2)
        return Error{"--text-posts needs --api v2."};
    return parsed;
}

int ShowUsage(const std::string& reason, const std::string& programPath) {
    std::fprintf(stderr, "%s\n%s\n", reason.c_str(), FetchUsageText(programPath).c_str());
    return kExitUsage;
}

// Returns the failure status so that a caller can report and leave in one statement.
int Fail(const std::string& text) {
    ShowMessage(text, MessageStyle::CriticalOk);
    return kExitFailure;
}

// What the output file stands for, checked before anything is fetched.
Status CheckOutput(const FetchArguments& arguments) {
    namespace fs = std::filesystem;
    std::error_code error;
    // filename() is empty for a path that ends in a slash, so "backups/" is refused even if no
    // such folder exists; is_directory finds an existing folder named without the slash. With an
    // error_code these calls return false instead of throwing: a path that cannot be examined
    // passes this test, but fails the one for --update.
    if (fs::path(arguments.output).filename().empty() || fs::is_directory(arguments.output, error))
        return Error{arguments.output + " is a folder: OUT names the backup file to write."};
    if (arguments.update && !fs::exists(arguments.output, error))
        return Error{"Nothing to update: " + arguments.output +
                     " does not exist. Fetch the blog without --update first."};
    return {};
}

// The key of QUIVERLEAF_TUMBLR_API_KEY (blanks around it dropped; empty counts as unset), else
// the stored one; or what to do to give one.
Result<std::string> FindApiKey() {
    if (const char* fromEnvironment = std::getenv(kApiKeyVariable)) {
        std::string key = TrimEx(fromEnvironment);
        if (!key.empty()) {
            // A value that is set but implausible ends the search with an error. It does not fall
            // back to the stored key, so a mistyped variable cannot quietly lead to a fetch with a
            // different key.
            if (const Status plausible = api_key::CheckPlausible(key); !plausible)
                return Error{
                    LeadAndReason(std::string(kApiKeyVariable) + " does not hold an OAuth consumer key.",
                                  plausible.ErrorText())};
            return key;
        }
    }
    // A failed lookup and an empty key are separate cases: the first adds its reason to the advice
    // on giving a key, the second shows the advice alone.
    api_key::Lookup stored = api_key::Load();
    if (!stored)
        return Error{LeadAndReason(kNoKeyText, stored.ErrorText())};
    if (stored.Value().empty())
        return Error{kNoKeyText};
    return std::move(stored).Value();
}

// The keyring client runs its jobs on a thread that needs an application object.
std::unique_ptr<QCoreApplication> ApplicationForKeyring(const std::string& programPath) {
    // An application that already exists is left to its owner; the caller then holds a null
    // pointer and has nothing to destroy.
    if (QCoreApplication::instance())
        return nullptr;
    // QCoreApplication keeps referring to argc and argv after its constructor returns, so they
    // must outlive it and are static. argv[0] points into name, which therefore must not change
    // while the application lives; argv[1] stays null as the end mark.
    static std::string name;
    static int argc = 1;
    static char* argv[2] = {};
    name = programPath;
    argv[0] = name.data();
    return std::make_unique<QCoreApplication>(argc, argv);
}

// Set by SIGINT; what the fetch watches.
std::atomic<bool> g_cancel{false};
// A signal handler may touch an atomic only if it is lock-free; with a lock inside, the handler
// could wait for the very thread it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the flag");

// Does no more than store the flag, because few operations are allowed inside a signal handler.
// The messages about the cancel are written later by ordinary code that reads the flag.
extern "C" void CancelOnInterrupt(int) {
    g_cancel.store(true);
}

// While it lives, the first SIGINT sets g_cancel, and a second ends the program as SIGINT
// does by default. A SIGINT the process ignores (a background job, nohup) stays ignored.
class InterruptCancels {
  public:
    InterruptCancels() {
        g_cancel.store(false);
        // This call changes nothing; it reads the current action, which the destructor later puts
        // back. SA_SIGINFO is tested first because sa_handler has a meaning only when that flag is
        // clear.
        if (::sigaction(SIGINT, nullptr, &previous_) != 0 ||
            ((previous_.sa_flags & SA_SIGINFO) == 0 && previous_.sa_handler == SIG_IGN))
            return;
        struct sigaction ours {};
        ours.sa_handler = CancelOnInterrupt;
        sigemptyset(&ours.sa_mask);
        // SA_RESETHAND restores the default action when the first SIGINT arrives, which is what
        // lets a second one end the program. SA_RESTART resumes system calls that can be
        // restarted, so the cancel is learned from the flag and not from failed reads.
        ours.sa_flags = SA_RESTART | SA_RESETHAND;
        installed_ = ::sigaction(SIGINT, &ours, nullptr) == 0;
    }
    ~InterruptCancels() {
        if (installed_)
            ::sigaction(SIGINT, &previous_, nullptr);
    }
    InterruptCancels(const InterruptCancels&) = delete;
    InterruptCancels& operator=(const InterruptCancels&) = delete;

  private:
    struct sigaction previous_ {};
    // Stays false when SIGINT was ignored or the handler could not be set, so that the destructor
    // leaves the action alone.
    bool installed_ = false;
};

// Gives "0 posts", "1 post", "2 posts"; thing must be a word whose plural only adds an s.
std::string Count(int64_t number, const std::string& thing) {
    return std::to_string(number) + " " + thing + (number == 1 ? "" : "s");
}

// Bytes in decimal units with one decimal: "850 bytes", "12.3 KB", "4.5 MB", "1.2 GB".
std::string BytesText(int64_t bytes) {
    if (bytes < 1000)
        return Count(bytes, "byte");
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    size_t unit = 0;
    // The bound is 999.95 because one decimal is printed: 999950 bytes are 999.95 KB, which could
    // round to "1000.0 KB", and become "1.0 MB" instead. TB is the last unit, so larger values
    // just grow there, as in "2000.0 TB".
    while (value >= 999.95 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string ProgressText(const BlogFetchProgress& progress, bool cancelling) {
    // With a positive total the text reads "3 calls, 150 of 900 posts, 1.2 MB"; without one it
    // reads "3 calls, 150 posts, 1.2 MB".
    std::string text = Count(progress.calls, "call") + ", ";
    text += progress.totalPosts > 0
                ? std::to_string(progress.posts) + " of " + std::to_string(progress.totalPosts) + " posts"
                : Count(progress.posts, "post");
    text += ", " + BytesText(progress.bytes);
    if (progress.waitSeconds > 0)
        text += ", waiting " + std::to_string(progress.waitSeconds) + " s for the hourly limit";
    if (cancelling)
        text += ", cancelling...";
    return text;
}

// One line on the terminal, written over in place.
class TerminalLine {
  public:
    void Show(const std::string& text) {
        // The carriage return moves back to the start of the line, and a shorter text is padded to
        // cover the old one: 25 characters after 30 get 5 blanks. Counting bytes as columns works
        // because ProgressText yields plain ASCII.
        std::string line = "\r" + text;
        if (text.size() < shown_)
            line.append(shown_ - text.size(), ' ');
        Write(line);
        shown_ = text.size();
    }
    // Blanks the line, so that what follows starts on a clean one.
    void Clear() {
        if (shown_ > 0)
            Write("\r" + std::string(shown_, ' ') + "\r");
        shown_ = 0;
    }

  private:
    static void Write(const std::string& bytes) {
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::fflush(stderr);
    }
    size_t shown_ = 0;
};

std::string SummaryText(const FetchArguments& arguments, const BlogFetchReport& report) {
    const std::string traffic = " (" + Count(report.calls, "call") + ", " + BytesText(report.bytes) + ").";
    if (arguments.update)
        return "Added " + Count(report.newPosts, "new post") + " to " + arguments.output +
               ", which now holds " + Count(report.posts, "post") + traffic;
    return "Fetched " + Count(report.posts, "post") + " of " + arguments.host +
           (arguments.tag.empty() ? "" : " tagged \"" + arguments.tag + "\"") + " into " + arguments.output +
           traffic;
}

} // namespace

std::string FetchUsageText(const std::string& programPath) {
    return "Usage: " + GetFileName(programPath) + " " + kFetchSynopsis;
}

std::string FetchWorkFolder(const std::string& output) {
    const std::filesystem::path path(output);
    // parent_path() is empty for a bare file name, so "blog.xml" gives "./.blog.xml.fetch" and
    // "backups/blog.xml" gives "backups/.blog.xml.fetch". The result depends on output alone,
    // which is how a repeated command comes back to the same folder.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    return (folder / ("." + path.filename().string() + ".fetch")).string();
}

int RunFetchCommand(const std::vector<std::string>& fetchArguments, const std::string& programPath,
                    const BlogFetcher& fetch) {
    const Result<FetchArguments> parsed = ParseFetchArguments(fetchArguments);
    if (!parsed)
        return ShowUsage(parsed.ErrorText(), programPath);
    const FetchArguments& arguments = parsed.Value();
    if (const Status output = CheckOutput(arguments); !output)
        return Fail(output.ErrorText());

    // Must exist before FindApiKey, which may ask the keyring, and lives until the function
    // returns.
    const std::unique_ptr<QCoreApplication> application = ApplicationForKeyring(programPath);
    const InterruptCancels interruptCancels;

    BlogFetchRequest request;
    request.api = arguments.api;
    request.host = arguments.host;
    request.tag = arguments.tag;
    request.textPosts = arguments.textPosts;
    request.output = arguments.output;
    request.workFolder = FetchWorkFolder(arguments.output);
    request.update = arguments.update;
    {
        const SettingsStore store;
        // Unreadable settings are reported but do not end the run.
        if (const Status readable = store.CheckReadable(); !readable)
            ShowMessage(readable.ErrorText() + " The fetch goes through the system proxy.",
                        MessageStyle::CriticalOk);
        // As the window's fetch: a proxy read only in part is used as far as it was read.
        [[maybe_unused]] const Status proxyLoaded = LoadProxy(kHttpProxyName, request.proxy);
        if (request.api == BlogApi::V2) {
            // A note does not stop the fetch either: it is shown, and the address returned with it
            // is used.
            V2Address address = ReadV2Address(store);
            if (!address.note.empty())
                ShowMessage(address.note, MessageStyle::CriticalOk);
            request.v2Address = std::move(address.address);
        }
    }
    // A v1 fetch skips this step, so it works without a key and never asks the keyring.
    if (request.api == BlogApi::V2) {
        Result<std::string> key = FindApiKey();
        if (!key)
            return Fail(key.ErrorText());
        request.apiKey = std::move(key).Value();
    }

    const std::string cancelledText = "The fetch was cancelled. What it fetched so far is kept in " +
                                      request.workFolder + "; the same command goes on from there.";
    // Catches a SIGINT that arrived while the settings or the key were being read, before the
    // fetcher is called.
    if (g_cancel.load())
        return Fail(cancelledText);

    // Stays empty when standard error is redirected, so a log gets no carriage returns or progress
    // text. The callback refers to this variable and must not be called after this function
    // returns.
    std::optional<TerminalLine> line;
    if (::isatty(STDERR_FILENO))
        line.emplace();
    const Result<BlogFetchReport> fetched =
        fetch(request, g_cancel, [&line](const BlogFetchProgress& progress) {
            if (line)
                line->Show(ProgressText(progress, g_cancel.load()));
        });
    if (line)
        line->Clear();

    if (!fetched) {
        if (fetched.Cancelled())
            return Fail(cancelledText);
        return Fail(LeadAndReason(kFetchFailedLead, WithoutKey(fetched.ErrorText(), request.apiKey)));
    }
    const std::string summary = SummaryText(arguments, fetched.Value());
    std::printf("%s\n", summary.c_str());
    // A summary that cannot be written gives status 1 even though the fetch succeeded.
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

} // namespace ql
