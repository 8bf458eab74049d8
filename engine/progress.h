#pragma once

#include "engine/generation_request.h"

#include <cstdint>
#include <string>

namespace ql {

// The system's 32-bit millisecond tick count.
uint32_t SystemTick();

// The progress of one walk: a progress text at most every 250 ms of the tick, and the cancel
// flag looked at for every post. Each walk has its own, so generations share nothing.
class ProgressReporter {
  public:
    // The counts of the progress texts have their digits grouped by groupSeparator ("": none).
    ProgressReporter(const GenerationWatch& watch, std::string groupSeparator);

    // Called for every post, index counting down from total - 1. Shows "Parsing XML nodes..."
    // with the post's number when 250 ms have passed since the last text; then, when a cancel
    // was asked for, shows "Cancelling..." and gives false: the walk stops at once.
    bool ReportParsingProgress(int32_t index, int32_t total);

    // Shows "Cancelling..." (a cancel seen elsewhere, during the load or by another thread).
    void ShowCancelling();
    const std::atomic<bool>* Cancel() const { return cancel_; }

    // The tick (an unsigned 32-bit count held in a double) of the last progress text; 0 at first.
    double LastProgressTick() const { return lastProgressTick_; }

  private:
    StatusSink* sink_;
    const std::atomic<bool>* cancel_;
    TickSource tick_;
    std::string groupSeparator_;
    double lastProgressTick_ = 0;
};

} // namespace ql
