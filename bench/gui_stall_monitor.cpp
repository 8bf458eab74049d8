/*
 * Measures how long a Qt event loop goes between timer callbacks: each tick closes the gap since
 * the last one, in wall time and the thread's CPU time, and updates the longest, busiest and noted
 * gaps.
 */
#include "bench/gui_stall_monitor.h"

#include "bench/cpu_time.h"

namespace qlbench {

GuiStallMonitor::GuiStallMonitor() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kTickMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

void GuiStallMonitor::Start() {
    longest_ = {};
    busiest_ = {};
    noted_.clear();
    ticks_ = 0;
    clock_.start();
    lastTickMs_ = 0;
    lastCpuMs_ = ThreadCpuMs();
    timer_.start();
}

void GuiStallMonitor::Stop() {
    // Ticked by hand first, so a stall still open now is counted.
    Tick();
    timer_.stop();
}

void GuiStallMonitor::Tick() {
    const double nowMs = double(clock_.nsecsElapsed()) / 1e6;
    const double cpuMs = ThreadCpuMs();
    const TickGap gap{lastTickMs_, nowMs - lastTickMs_, cpuMs - lastCpuMs_};
    lastTickMs_ = nowMs;
    lastCpuMs_ = cpuMs;
    ++ticks_;
    if (gap.wallMs > longest_.wallMs)
        longest_ = gap;
    if (gap.busyMs > busiest_.busyMs)
        busiest_ = gap;
    if (gap.wallMs >= kNotedGapMs)
        noted_.push_back(gap);
}

} // namespace qlbench
