#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <vector>

namespace qlbench {

// One gap between two ticks of the monitor.
struct TickGap {
    double atMs = 0;   // when it began, from Start
    double wallMs = 0; // its length
    // The GUI thread's own CPU time within it. A long gap with little CPU time is the machine's
    // other work keeping the thread off the processor, not the window being busy.
    double busyMs = 0;
};

// Ticks every 10 ms on the GUI thread and keeps the gaps between ticks: the longest gap is
// the longest time the window could not have answered a click or a key.
class GuiStallMonitor {
  public:
    static constexpr int kTickMs = 10;
    // Gaps at least this long are kept one by one, to show where the stalls fall.
    static constexpr double kNotedGapMs = 30;

    GuiStallMonitor();

    // Forgets earlier gaps and starts ticking; now counts as the first tick.
    void Start();
    // Stops ticking; the time since the last tick counts as a gap too.
    void Stop();

    const TickGap& Longest() const { return longest_; }
    // The gap in which the GUI thread itself spent the most CPU time.
    const TickGap& Busiest() const { return busiest_; }
    const std::vector<TickGap>& NotedGaps() const { return noted_; }
    int Ticks() const { return ticks_; }

  private:
    void Tick();

    QTimer timer_;
    QElapsedTimer clock_;
    double lastTickMs_ = 0;
    double lastCpuMs_ = 0;
    int ticks_ = 0;
    TickGap longest_;
    TickGap busiest_;
    std::vector<TickGap> noted_;
};

} // namespace qlbench
