/*
 * Writes messages to standard error and returns an answer at once, without waiting for input.
 * ReportError and the Message overload both pass through the three-argument ShowMessage, which
 * fills in an empty title.
 */
#include "services/messages/messages.h"

#include "services/app_info.h"

#include <cstdio>

namespace ql {
namespace {

MessageAnswer WriteToStandardError(const Message& message) {
    std::string text = ToTerminalText(message.text);
    // Written by length, not as a format string, so a '%' in the message comes out unchanged.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // Nobody can answer Retry here, so a repeatable step is not repeated.
    return message.style == MessageStyle::CriticalRetryCancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
}

} // namespace

MessageAnswer ShowMessage(const std::string& text, MessageStyle style, const std::string& title) {
    Message message{text, style, title.empty() ? std::string(kProgramTitle) : title};
    return WriteToStandardError(message);
}

MessageAnswer ShowMessage(const Message& message) {
    return ShowMessage(message.text, message.style, message.title);
}

MessageAnswer ReportError(const std::string& description, MessageStyle style, const std::string& lead) {
    return ShowMessage(LeadAndReason(lead, description), style);
}

std::string ToTerminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only when an LF follows: "a\r\nb" becomes "a\nb", while a lone CR stays, even
        // at the very end.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

} // namespace ql
