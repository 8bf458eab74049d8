#pragma once

#include "message.h"

#include <functional>
#include <string>

namespace ql {

using MessageHandler = std::function<MessageAnswer(const Message&)>;

// The window installs message boxes here; until then (and in batch mode) every message
// goes to standard error. Passing an empty handler restores that.
void SetMessageHandler(MessageHandler handler);

// Shows a message titled with the program's title unless another is given.
MessageAnswer ShowMessage(const std::string& text, MessageStyle style, const std::string& title = {});
MessageAnswer ShowMessage(const Message& message);

// Shows a lead text and the failure's description, separated by an empty line.
MessageAnswer ReportError(const std::string& description, MessageStyle style, const std::string& lead);

// The text as a terminal shows it: CR LF line ends become LF.
std::string ToTerminalText(const std::string& text);

} // namespace ql
