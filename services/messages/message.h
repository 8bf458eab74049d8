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

} // namespace ql
