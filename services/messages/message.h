#pragma once

#include <string>

namespace ql {

// Message-box styles: icon and buttons in one number.
enum class MessageStyle : int {
    CriticalOk = 16,
    CriticalRetryCancel = 21,
    Information = 64,
};

// The button a message was answered with.
enum class MessageAnswer : int {
    Ok = 1,
    Cancel = 2,
    Retry = 4,
};

// A message for the user: its text (lines separated by CR LF), its style and its title
// (empty: the program's title).
struct Message {
    std::string text;
    MessageStyle style = MessageStyle::CriticalOk;
    std::string title;
};

// The one shape of a message that explains a failure: the lead, an empty line, the reason.
// Either part alone when the other is empty.
inline std::string LeadAndReason(const std::string& lead, const std::string& reason) {
    if (lead.empty())
        return reason;
    if (reason.empty())
        return lead;
    return lead + "\r\n\r\n" + reason;
}

} // namespace ql
