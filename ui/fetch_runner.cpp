#include "ui/fetch_runner.h"

#include "ui/shown_beginning.h"

#include "services/files/atomic_file.h"
#include "services/http/http_request.h"
#include "services/proxy/proxy_settings.h"

#include <chrono>
#include <fstream>
#include <functional>

namespace ql {

namespace {

// The request's progress calls: each one looks at the window's cancel flag, and the bytes
// received so far are told on, at most a few times a second and only when they grew.
class CancelWatch final : public ql::IHTTPRequestCallback {
  public:
    using Report = std::function<void(int64_t receivedBytes)>;
    CancelWatch(const std::atomic<bool>& cancel, Report report)
        : cancel_(cancel), report_(std::move(report)) {}
    void BlockSent(int64_t, int64_t, bool& cancel) override { cancel = cancel_.load(); }
    void BlockReceived(int64_t receivedBytes, int64_t, bool& cancel) override {
        cancel = cancel_.load();
        const auto now = std::chrono::steady_clock::now();
        if (receivedBytes > reported_ && now - reportedAt_ >= kReportEvery) {
            reported_ = receivedBytes;
            reportedAt_ = now;
            report_(receivedBytes);
        }
    }

  private:
    static constexpr std::chrono::milliseconds kReportEvery{200};
    const std::atomic<bool>& cancel_;
    Report report_;
    int64_t reported_ = 0;
    std::chrono::steady_clock::time_point reportedAt_{};
};

// The body, straight into the temporary file.
class FileSink final : public ql::IResponseBodySink {
  public:
    explicit FileSink(ql::AtomicFile& file) : file_(file) {}
    ql::Status Write(const char* data, size_t size) override {
        if (ql::Status written = file_.Write(data, size); !written) {
            refused_ = true;
            return ql::Error{written.ErrorText() + "."};
        }
        written_ += size;
        return {};
    }
    size_t Written() const { return written_; }
    // Whether a piece could not be written: the request's failure is then the file's.
    bool Refused() const { return refused_; }

  private:
    ql::AtomicFile& file_;
    size_t written_ = 0;
    bool refused_ = false;
};

constexpr const char* kPreviousStays = "The XML received before is left as it was.";

std::shared_ptr<FetchOutcome> Failure(std::string description) {
    return std::make_shared<FetchOutcome>(Error{std::move(description)});
}

// A user is stored for the proxy but no keyring told the password: the proxy's request for a
// login says what is missing and where to give it.
std::string MissingPasswordText(const ql::ProxyConfig& proxy) {
    return "The proxy asks for a login, and the password of the proxy user \"" + proxy.user +
           "\" is not known: no keyring answered. Enter it under Proxy... and try again.";
}

std::string ReadBeginning(const std::string& path) {
    std::string beginning(size_t(kShownCharacters) * 3, '\0');
    std::ifstream file(path, std::ios::binary);
    file.read(beginning.data(), std::streamsize(beginning.size()));
    beginning.resize(size_t(file.gcount()));
    return beginning;
}

std::shared_ptr<FetchOutcome> Fetch(const std::string& host, const std::string& target,
                                    const std::string& path, const FetchRunner::Limits& limits,
                                    const std::atomic<bool>& cancel, const CancelWatch::Report& report) {
    ql::ProxyConfig proxy;
    // A proxy that could be read only in part is used as far as it was read, without a message
    // of its own: a settings file that can't be read gives the system proxy, and a password no
    // keyring told (passwordUnknown) is named only if the proxy asks for a login (below).
    [[maybe_unused]] const ql::Status proxyLoaded = ql::LoadProxy(ql::kHttpProxyName, proxy);

    ql::AtomicFile file(path);
    if (ql::Status opened = file.Open(); !opened)
        return Failure(opened.ErrorText() + ". " + kPreviousStays);
    FileSink sink(file);

    ql::HttpRequest request;
    request.SetProxy(proxy);
    request.SetBodySink(&sink);
    CancelWatch watch(cancel, report);
    const ql::Result<ql::HttpAnswer> sent =
        request.Send(host, limits.port, target, limits.timeoutMs, ql::HttpRequest::MakeAgentText(), &watch);
    if (!sent) {
        file.Discard();
        if (sent.Cancelled())
            return std::make_shared<FetchOutcome>(Error::Cancelled());
        std::string description = sent.ErrorText();
        if (sink.Refused())
            description += std::string(" ") + kPreviousStays;
        return Failure(std::move(description));
    }
    if (const ql::HttpAnswer& answer = sent.Value(); !answer.Ok()) {
        file.Discard();
        if (answer.status == 407 && proxy.passwordUnknown)
            return Failure(MissingPasswordText(proxy));
        return Failure(ql::DescribeAnswer(answer));
    }

    if (sink.Written() == 0) {
        file.Discard(); // an empty answer changes nothing
        return std::make_shared<FetchOutcome>(ReceivedXml{});
    }
    if (ql::Status committed = file.Commit(); !committed)
        return Failure(committed.ErrorText() + ". " + kPreviousStays);
    return std::make_shared<FetchOutcome>(ReceivedXml{path, ReadBeginning(path)});
}

// A fetch ends with an outcome whatever happens, running out of memory included.
std::shared_ptr<FetchOutcome> FetchSafely(const std::string& host, const std::string& target,
                                          const std::string& path, const FetchRunner::Limits& limits,
                                          const std::atomic<bool>& cancel,
                                          const CancelWatch::Report& report) {
    // The fetch thread's entry: nothing may leave it, or the window would wait for an outcome
    // that never comes.
    try {
        return Fetch(host, target, path, limits, cancel, report);
    } catch (const std::bad_alloc&) {
        return Failure("The answer could not be kept: not enough memory.");
    } catch (const std::exception&) {
        // A library's own words are not the user's.
        return Failure("The answer could not be kept.");
    }
}

} // namespace

FetchRunner::FetchRunner(QObject* parent) : QObject(parent) {
    qRegisterMetaType<FetchRunner::RunId>("FetchRunner::RunId");
    qRegisterMetaType<std::shared_ptr<FetchOutcome>>("std::shared_ptr<FetchOutcome>");
}

FetchRunner::~FetchRunner() = default;

FetchRunner::RunId FetchRunner::Start(std::string host, std::string target, std::string receivedPath,
                                      std::shared_ptr<const std::atomic<bool>> cancel) {
    const RunId id = ++lastId_;
    thread_.Post([this, id, host = std::move(host), target = std::move(target),
                  receivedPath = std::move(receivedPath), limits = limits_, cancel] {
        // Emitted on the fetch thread: the window gets them queued, in order, before Finished.
        const auto report = [this, id](int64_t receivedBytes) { emit Received(id, receivedBytes); };
        emit Finished(id, FetchSafely(host, target, receivedPath, limits, *cancel, report));
    });
    return id;
}

} // namespace ql
