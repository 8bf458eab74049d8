#include "fetch_runner.h"

#include <http/http_request.h>
#include <proxy/proxy_settings.h>

namespace {

constexpr int32_t kHttpPort = 80;
constexpr int32_t kTimeoutMs = 30000;

// The request's progress calls: each one looks at the window's cancel flag.
class CancelWatch final : public ql::IHTTPRequestCallback {
  public:
    explicit CancelWatch(const std::atomic<bool>& cancel) : cancel_(cancel) {}
    void BlockSent(int64_t, int64_t, bool& cancel) override { cancel = cancel_.load(); }
    void BlockReceived(int64_t, int64_t, bool& cancel) override { cancel = cancel_.load(); }

  private:
    const std::atomic<bool>& cancel_;
};

std::shared_ptr<FetchOutcome> Fetch(const std::string& host, const std::string& target,
                                    const std::atomic<bool>& cancel) {
    ql::ProxyConfig proxy;
    std::string proxyError;
    // A proxy that could be read only in part (no keyring) is used as far as it was read.
    ql::LoadProxy(ql::kHttpProxyName, proxy, proxyError);

    ql::HttpRequest request;
    request.SetProxy(proxy);
    CancelWatch watch(cancel);
    request.Send(host, kHttpPort, target, kTimeoutMs, ql::HttpRequest::MakeAgentText(), &watch);

    auto outcome = std::make_shared<FetchOutcome>();
    outcome->failed = request.Failed();
    outcome->failureCode = request.FailureCode();
    if (request.Failed())
        outcome->description = ql::DescribeRequestFailure(request);
    else
        outcome->body = request.TakeResponseBody();
    return outcome;
}

// A fetch ends with an outcome whatever happens, running out of memory included.
std::shared_ptr<FetchOutcome> FetchSafely(const std::string& host, const std::string& target,
                                          const std::atomic<bool>& cancel) {
    try {
        return Fetch(host, target, cancel);
    } catch (const std::exception& failure) {
        auto outcome = std::make_shared<FetchOutcome>();
        outcome->failed = true;
        outcome->failureCode = -1;
        outcome->description = std::string("The answer could not be kept: ") + failure.what();
        return outcome;
    }
}

} // namespace

FetchRunner::FetchRunner(QObject* parent) : QObject(parent) {
    qRegisterMetaType<FetchRunner::RunId>("FetchRunner::RunId");
    qRegisterMetaType<std::shared_ptr<FetchOutcome>>("std::shared_ptr<FetchOutcome>");
}

FetchRunner::~FetchRunner() = default;

FetchRunner::RunId FetchRunner::Start(std::string host, std::string target,
                                      std::shared_ptr<const std::atomic<bool>> cancel) {
    const RunId id = ++lastId_;
    thread_.Post([this, id, host = std::move(host), target = std::move(target), cancel] {
        emit Finished(id, FetchSafely(host, target, *cancel));
    });
    return id;
}
