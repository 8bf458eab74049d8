#pragma once

#include "services/messages/message.h"

#include <QIcon>

#include <optional>

class QWidget;

namespace ql {

// Sees every box before it is shown. Only tests install one: they answer boxes in advance
// instead of a person and keep what was asked. The program has none, and keeps nothing.
class MessageBoxHook {
  public:
    virtual ~MessageBoxHook() = default;
    // Called on the GUI thread with the message as the box would show it (its title filled
    // in). An answer is what the box returns, and no box is shown; nullopt shows the box.
    virtual std::optional<MessageAnswer> Answer(const Message& message) = 0;
};

// Modal message boxes for the window: the icon and buttons of the message's style, the
// program's title unless the message has its own.
class MessageBox {
  public:
    static MessageAnswer Show(QWidget* parent, const Message& message);
    // A failure as the program reports one: the lead text, an empty line, the reason.
    static MessageAnswer ShowFailure(QWidget* parent, const std::string& lead, const std::string& reason,
                                     MessageStyle style = MessageStyle::CriticalOk);
    // As Show, with picture in place of the style's icon when it is not null (the About box
    // shows the program's icon).
    static MessageAnswer ShowWithPicture(QWidget* parent, const Message& message, const QIcon& picture);
    // As Show, in the desktop's fixed-width font: for texts whose values are lined up with
    // blanks under each other (the crop's summary).
    static MessageAnswer ShowAligned(QWidget* parent, const Message& message);

    // Installs hook for the boxes that follow (nullptr: none). For tests, on the GUI thread;
    // the hook must outlive its use.
    static void SetHook(MessageBoxHook* hook);
};

} // namespace ql
