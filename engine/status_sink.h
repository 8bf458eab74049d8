#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql {

// The window as the engine sees it: a busy state and a progress display. The engine calls
// these on the thread it runs on, which need not be the window's own: an implementation
// hands them over to its thread. The cancel request travels separately, as an atomic flag.
class StatusSink {
  public:
    virtual ~StatusSink() = default;
    virtual void SetIsOnline(bool busy) = 0;
    virtual void ShowStatus(bool showIt, const std::string& text) = 0;
    // The walk has reached post done of total (counted from 1). By default this shows
    // ParsingProgressText(done, total, groupSeparator) through ShowStatus.
    virtual void ShowProgress(int32_t done, int32_t total, std::string_view groupSeparator);
};

// "Parsing XML nodes...", CR LF, then "done of total", both numbers with their digits grouped
// by groupSeparator ("": not grouped; see FormatLong).
std::string ParsingProgressText(int32_t done, int32_t total, std::string_view groupSeparator);

} // namespace ql
