#pragma once

#include <messages/message.h>

#include <QIcon>
#include <QList>

#include <initializer_list>

class QWidget;

namespace ql {

// Modal message boxes for the window: the icon and buttons of the message's style, the
// program's title unless the message has its own. Tests answer the next box in advance
// instead of a person (no box is shown then) and read back what was asked.
class MessageBox {
  public:
    static MessageAnswer Show(QWidget* parent, const Message& message);
    // As Show, with picture in place of the style's icon when it is not null (the About box
    // shows the program's icon).
    static MessageAnswer ShowWithPicture(QWidget* parent, const Message& message, const QIcon& picture);
    // As Show, in the desktop's fixed-width font: for texts whose values are lined up with
    // blanks under each other (the crop's summary).
    static MessageAnswer ShowAligned(QWidget* parent, const Message& message);

    // Sends every ShowMessage of the program to boxes owned by parent (the main window);
    // nullptr sends them back to standard error. A message from another thread is shown by
    // the GUI thread while the calling thread waits for the answer (so the GUI thread must
    // not be waiting for that thread meanwhile).
    static void InstallAsMessageHandler(QWidget* parent);

    // Test hooks, for the GUI thread. The next box (Show or ShowWithPicture) returns
    // answer without showing anything.
    static void SetNextAnswer(MessageAnswer answer);
    // The same for the next boxes, one answer each, in order.
    static void SetNextAnswers(std::initializer_list<MessageAnswer> answers);
    // Every message Show was asked for (hooked or shown), oldest first, with the title it
    // got; Clear empties it.
    static QList<Message> ShownMessages();
    static void ClearShownMessages();
};

} // namespace ql
