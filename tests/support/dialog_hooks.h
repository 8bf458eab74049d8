#pragma once

// Message boxes and file dialogs answered in advance, and a record of what each was asked,
// for the whole test program: a test program that links this has the hooks installed before
// its first test runs. For the GUI thread.

#include "ui/widgets/file_dialog.h"
#include "ui/widgets/message_box.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

namespace ql::test {

class MessageBoxes {
  public:
    // The next box returns answer without showing anything.
    static void SetNextAnswer(MessageAnswer answer);
    // The same for the next boxes, one answer each, in order.
    static void SetNextAnswers(std::initializer_list<MessageAnswer> answers);
    // Every message a box was asked for (answered in advance or shown), oldest first, with the
    // title it got; Clear empties it.
    static QList<Message> ShownMessages();
    static void ClearShownMessages();
    // Called with every message as its box is asked for, before it is answered: a test sees the
    // window as it stands when the box comes. Empty: nothing is called.
    static void SetOnAsked(std::function<void(const Message&)> onAsked);
};

class FileDialogs {
  public:
    // The next dialog returns fileName at once; "" plays a cancel.
    static void SetNextFileName(const QString& fileName);
    // The same for the next dialogs in turn, one name each (a run that asks more than once).
    static void SetNextFileNames(const QStringList& fileNames);
    // The options of the last dialog asked for (answered in advance or shown).
    static FileDialogOptions LastOptions();
    // The options of every dialog asked for since the last SetNextFileName(s), in order.
    static QList<FileDialogOptions> AskedOptions();
};

} // namespace ql::test
