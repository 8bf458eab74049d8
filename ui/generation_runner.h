#pragma once

#include "services/threads/worker_thread.h"

#include "engine/generation_request.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ql {
class PostIndexCache;

// Runs the window's generations one after the other on a thread of its own, so the window
// keeps painting and answering while a backup is read and walked. The checked index of the last
// backup stays with the runner (PostIndexCache), so generating again from an unchanged file skips
// the read and the check.
// Each run has an id; its progress and its result come back as queued signals with that id.
class GenerationRunner final : public QObject {
    Q_OBJECT

  public:
    using RunId = quint64;

    explicit GenerationRunner(QObject* parent = nullptr);
    // Cancels what is running and waits for the thread to end.
    ~GenerationRunner() override;

    // Queues a run of request; its result comes with Finished.
    RunId Start(ql::GenerationRequest request);
    // Asks the run to stop at its next post. Its result still comes, as cancelled unless the
    // run had already finished.
    void Cancel(RunId id);
    // Forgets the kept index of the last file (freed on the runner's thread, not the window's).
    void DropIndex();

    // Called on the GUI thread with each request as Start queues it. Only tests set one, to see
    // what a run was asked whatever the engine makes of it; the program has none (empty).
    static void SetStartObserver(std::function<void(const ql::GenerationRequest&)> observer);

  signals:
    // The run's progress display: shown or hidden, with its text.
    void StatusShown(GenerationRunner::RunId id, bool show, const QString& text);
    void Finished(GenerationRunner::RunId id, std::shared_ptr<ql::GenerationResult> result);

  private:
    void Run(RunId id, const ql::GenerationRequest& request, const std::atomic<bool>& cancel);

    std::shared_ptr<ql::PostIndexCache> indexes_;
    RunId lastId_ = 0;
    std::map<RunId, std::shared_ptr<std::atomic<bool>>> cancelFlags_; // runs not finished yet
    ql::WorkerThread thread_{"generation"}; // last: it ends first, while the rest is still there
};

} // namespace ql
