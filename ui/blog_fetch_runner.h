#pragma once

#include "services/blogs/blog_fetch.h"
#include "services/support/result.h"
#include "services/threads/worker_thread.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace ql {

// How a whole-blog fetch ended: its report, or why not in words (a stop through the cancel flag
// is a cancelled error: the user knows, no message).
using BlogFetchOutcome = Result<BlogFetchReport>;

// Runs the window's whole-blog fetches on a thread of their own, so the window keeps painting
// and Cancel, Esc or a close request act at once. Progress comes queued, in order, before
// Finished.
class BlogFetchRunner final : public QObject {
    Q_OBJECT

  public:
    using RunId = quint64;

    explicit BlogFetchRunner(QObject* parent = nullptr);
    // Waits for a running fetch, which the caller has asked to stop.
    ~BlogFetchRunner() override;

    RunId Start(BlogFetchRequest request, std::shared_ptr<const std::atomic<bool>> cancel);

  signals:
    void Progress(BlogFetchRunner::RunId id, const ql::BlogFetchProgress& progress);
    void Finished(BlogFetchRunner::RunId id, std::shared_ptr<ql::BlogFetchOutcome> outcome);

  private:
    RunId lastId_ = 0;
    ql::WorkerThread thread_{"blog fetch"}; // last: it ends first, while the rest is still there
};

} // namespace ql

Q_DECLARE_METATYPE(ql::BlogFetchProgress)
