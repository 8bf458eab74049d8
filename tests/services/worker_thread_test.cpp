// The worker thread: posted work runs in order on a thread of its own, and stopping it gives
// up on a piece that does not return instead of waiting forever.

#include "services/threads/worker_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace ql {
namespace {

TEST(WorkerThreadTest, RunsPostedWorkInOrderOnItsOwnNamedThread) {
    WorkerThread worker("test worker");
    std::vector<int> order; // written on the worker only, read after the last piece
    std::string threadName;
    const QThread* caller = QThread::currentThread();
    bool elsewhere = false;
    std::promise<void> done;
    for (int piece = 1; piece <= 3; ++piece) {
        worker.Post([&, piece] {
            order.push_back(piece);
            threadName = QThread::currentThread()->objectName().toStdString();
            elsewhere = QThread::currentThread() != caller;
            if (piece == 3)
                done.set_value();
        });
    }
    done.get_future().wait();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(threadName, "test worker");
    EXPECT_TRUE(elsewhere);
}

TEST(WorkerThreadTest, StopGivesUpOnAPieceThatDoesNotReturnAndSucceedsOnceItHas) {
    WorkerThread worker("stuck");
    std::promise<void> started;
    std::promise<void> release;
    worker.Post([&started, held = release.get_future().share()] {
        started.set_value();
        held.wait();
    });
    started.get_future().wait();
    EXPECT_FALSE(worker.Stop(std::chrono::milliseconds(10)));
    release.set_value();
    EXPECT_TRUE(worker.Stop(std::chrono::seconds(30)));
}

} // namespace
} // namespace ql

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The thread's event loop needs an application object, as in the program.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
