#include "services/threads/worker_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace ql {

WorkerThread::WorkerThread(const char* name) {
    thread_.setObjectName(name);
    context_ = new QObject;
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
    // The thread object itself belongs with the application, whichever thread made it (the
    // keyring's is made by whoever needs it first), so it outlives the thread that made it.
    if (QCoreApplication* application = QCoreApplication::instance())
        thread_.moveToThread(application->thread());
}

WorkerThread::~WorkerThread() {
    thread_.quit(); // after a Stop that ended the thread, this and the wait return at once
    thread_.wait();
}

void WorkerThread::Adopt(QObject* object) {
    object->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, object, &QObject::deleteLater);
}

bool WorkerThread::Stop(std::chrono::milliseconds wait) {
    thread_.quit();
    return thread_.wait(QDeadlineTimer(wait));
}

} // namespace ql
