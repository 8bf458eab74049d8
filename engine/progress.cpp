/*
 * Throttles the progress texts of a walk and tells it when to stop. The walk calls
 * ReportParsingProgress for each post; the tick decides whether a text goes to the sink, then the
 * cancel flag decides the result. Sink and flag are held as plain pointers, so they must outlive
 * the reporter, and either may be null.
 */
#include "engine/progress.h"

#include "services/support/text_ops.h"

#include <chrono>
#include <utility>

namespace ql {
namespace {

constexpr double kProgressInterval = 250;

} // namespace

uint32_t SystemTick() {
    auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count starts again from 0 after about 49.7 days.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

std::string ParsingProgressText(int32_t done, int32_t total, std::string_view groupSeparator) {
    return "Parsing XML nodes...\r\n" + FormatLong(done, groupSeparator) + " of " +
           FormatLong(total, groupSeparator);
}

void StatusSink::ShowProgress(int32_t done, int32_t total, std::string_view groupSeparator) {
    ShowStatus(true, ParsingProgressText(done, total, groupSeparator));
}

ProgressReporter::ProgressReporter(const GenerationWatch& watch, std::string groupSeparator)
    : sink_(watch.sink), cancel_(watch.cancel), tick_(watch.tick ? watch.tick : TickSource(SystemTick)),
      groupSeparator_(std::move(groupSeparator)) {}

bool ProgressReporter::ReportParsingProgress(int32_t index, int32_t total) {
    if (sink_) {
        double now = LongToUnsignedLong(static_cast<int32_t>(tick_()));
        // With a last text at 4294967000 and a tick now of 100, the difference would stay negative
        // and silence the texts; from 0, the next one comes at tick 250.
        if (now < lastProgressTick_)
            lastProgressTick_ = 0; // the tick counter wrapped around
        if (now - lastProgressTick_ >= kProgressInterval) {
            lastProgressTick_ = now;
            sink_->ShowProgress(total - index, total,
                                groupSeparator_); // the walk counts down: the first post is 1 of n
        }
    }
    // Outside the sink test, so a walk without a sink can still be cancelled.
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
        ShowCancelling();
        return false;
    }
    return true;
}

void ProgressReporter::ShowCancelling() {
    if (sink_)
        sink_->ShowStatus(true, "Cancelling...");
}

} // namespace ql
