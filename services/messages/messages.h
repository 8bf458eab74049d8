#pragma once

#include "services/messages/message.h"

#include <string>

namespace ql {

// Messages of the command line: written to standard error, where nobody can answer Retry.
// The window shows its messages in message boxes of its own (ui/widgets/message_box.h).

// Shows a message titled with the program's title unless another is given.
MessageAnswer ShowMessage(const std::string& text, MessageStyle style, const std::string& title = {});
MessageAnswer ShowMessage(const Message& message);

// Shows a lead text and the failure's description, separated by an empty line.
MessageAnswer ReportError(const std::string& description, MessageStyle style, const std::string& lead);

// The text as a terminal shows it: CR LF line ends become LF.
std::string ToTerminalText(const std::string& text);

} // namespace ql
