#pragma once

#include <QObject>
#include <QThread>

#include <utility>

// A thread of its own that runs posted work one piece after the other, in order. The window's
// runners hand their long work (generations, fetches) to one each.
class WorkerThread final {
  public:
    explicit WorkerThread(const char* name);
    // Waits for the piece of work that runs; pieces not started yet are dropped.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues work to run on the thread.
    template <typename Work> void Post(Work&& work) {
        QMetaObject::invokeMethod(context_, std::forward<Work>(work));
    }

  private:
    QThread thread_;
    QObject* context_ = nullptr; // lives on thread_; posted work runs in its event loop
};
