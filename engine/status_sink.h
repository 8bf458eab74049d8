#pragma once

#include <string>

namespace ql {

// The window as the engine sees it: a busy state and a progress display. ShowStatus lets the
// user interface handle pending input before it returns, so a Cancel click is noticed.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void SetIsOnline(bool busy) = 0;
    virtual void ShowStatus(bool showIt, const std::string& text) = 0;
};

} // namespace ql
