#pragma once

#include <QObject>
#include <QThread>

#include <chrono>
#include <utility>

namespace ql {

// A thread of its own that runs posted work one piece after the other, in order: the one way
// the program runs work off the GUI thread (generations, fetches, the crop, the keyring).
// Work reports back through queued signals or queued calls; nobody waits for it in a loop.
class WorkerThread final {
  public:
    // Starts the thread, named name for debuggers and crash reports.
    explicit WorkerThread(const char* name);
    // Waits for the piece of work that runs; pieces not started yet are dropped. Not for a
    // thread that Stop gave up on.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues work to run on the thread. Any thread.
    template <typename Work> void Post(Work&& work) {
        QMetaObject::invokeMethod(context_, std::forward<Work>(work), Qt::QueuedConnection);
    }

    // Moves object (without a parent, and on the calling thread) onto the thread, so its slots
    // run there; the thread deletes it as it ends.
    void Adopt(QObject* object);

    // Ends the thread after the piece of work that runs, waiting at most wait for it. False
    // when it has not ended by then: the thread is stuck in a call that does not return, and
    // the object must then be left to the end of the process rather than destroyed.
    [[nodiscard]] bool Stop(std::chrono::milliseconds wait);

  private:
    QThread thread_;
    QObject* context_ = nullptr; // lives on thread_; posted work runs in its event loop
};

} // namespace ql
