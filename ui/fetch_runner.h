#pragma once

#include "worker_thread.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// How one fetch ended.
struct FetchOutcome {
    bool failed = false;
    int32_t failureCode = 0; // 9: stopped through the cancel flag
    std::string description; // the failure in words, "" after success
    std::string body;        // the response body, byte for byte
};

// Sends the window's read requests on a thread of its own, so the window keeps painting and
// Esc or a close request act at once. The stored proxy configuration is read afresh for every
// request. A request stops soon after cancel is set.
class FetchRunner final : public QObject {
    Q_OBJECT

  public:
    using RunId = quint64;

    explicit FetchRunner(QObject* parent = nullptr);
    // Waits for a running request, which the caller has asked to stop.
    ~FetchRunner() override;

    RunId Start(std::string host, std::string target, std::shared_ptr<const std::atomic<bool>> cancel);

  signals:
    void Finished(FetchRunner::RunId id, std::shared_ptr<FetchOutcome> outcome);

  private:
    RunId lastId_ = 0;
    WorkerThread thread_{"fetch"}; // last: it ends first, while the rest is still there
};
