/*
 * Keeps a thread's event loop running for posted work until the destructor stops it.
 */
#include "worker_thread.h"

WorkerThread::WorkerThread(const char* name) {
    thread_.setObjectName(name);
    context_ = new QObject;
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

WorkerThread::~WorkerThread() {
    thread_.quit();
    // Destroying a QThread that still runs would abort the program.
    thread_.wait();
}
