#pragma once

#include "services/support/result.h"
#include "services/threads/worker_thread.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace ql {

// What a fetch received: the file that now holds the whole answer ("" when the answer was empty:
// the previous file is then left as it was), and its first bytes, enough for the window's display
// of its beginning.
struct ReceivedXml {
    std::string path;
    std::string beginning;
};

// How one fetch ended: what it received, or why not in words (a stop through the cancel flag is a
// cancelled error: the user knows, no message).
using FetchOutcome = Result<ReceivedXml>;

// Sends the window's read requests on a thread of its own, so the window keeps painting and
// Esc or a close request act at once. The stored proxy configuration is read afresh for every
// request. A request stops soon after cancel is set.
//
// The answer goes piece by piece into a temporary file beside the received file, on that
// thread, so memory stays small whatever its size; the temporary file replaces the received
// file only when the whole answer arrived and is not empty. A failure, a stop or a write that
// fails (a full disk) removes it and leaves the previous file as it was.
class FetchRunner final : public QObject {
    Q_OBJECT

  public:
    using RunId = quint64;

    // Where requests go and how long they may take without enough progress; the defaults are
    // the web API's. Tests use other values.
    struct Limits {
        int32_t port = 80;
        int32_t timeoutMs = 30000;
    };

    explicit FetchRunner(QObject* parent = nullptr);
    // Waits for a running request, which the caller has asked to stop.
    ~FetchRunner() override;

    void SetLimits(Limits limits) { limits_ = limits; }

    RunId Start(std::string host, std::string target, std::string receivedPath,
                std::shared_ptr<const std::atomic<bool>> cancel);

  signals:
    // How many bytes of the answer have arrived, a few times a second while they grow.
    void Received(FetchRunner::RunId id, qint64 receivedBytes);
    void Finished(FetchRunner::RunId id, std::shared_ptr<FetchOutcome> outcome);

  private:
    RunId lastId_ = 0;
    Limits limits_;
    ql::WorkerThread thread_{"fetch"}; // last: it ends first, while the rest is still there
};

} // namespace ql
