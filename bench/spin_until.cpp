/*
 * Waits by running a nested event loop that either a repeating look timer or a single-shot
 * deadline ends.
 */
#include "bench/spin_until.h"

#include <QEventLoop>
#include <QTimer>

namespace qlbench {

bool SpinUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start();
    deadline.start(timeoutMs);
    loop.exec();
    // Asked once more, so a condition that comes true just as the deadline fires still counts.
    return done();
}

} // namespace qlbench
