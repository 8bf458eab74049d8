#include "progress.h"

#include <support/text_ops.h>

#include <chrono>

namespace ql {

bool CancelRequested = false;
double LastProgressTick = 0;

namespace {

constexpr double kProgressInterval = 250;

uint32_t SystemTick() {
    auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

TickSource& Source() {
    static TickSource source;
    return source;
}

} // namespace

void SetTickSource(TickSource source) { Source() = std::move(source); }

uint32_t CurrentTick() { return Source() ? Source()() : SystemTick(); }

bool ReportParsingProgress(int32_t index, const XmlNodeList& posts, StatusSink* sink, bool& result) {
    if (!sink)
        return true;
    double now = LongToUnsignedLong(static_cast<int32_t>(CurrentTick()));
    if (now < LastProgressTick)
        LastProgressTick = 0; // the tick counter wrapped around
    if (now - LastProgressTick >= kProgressInterval) {
        LastProgressTick = now;
        int32_t count = posts.Length();
        sink->ShowStatus(true, "Parsing XML nodes...\r\n" + FormatLong(count - index) + " of " + FormatLong(count));
        if (CancelRequested) {
            sink->ShowStatus(true, "Cancelling...");
            result = false;
            return false;
        }
    }
    return true;
}

} // namespace ql
