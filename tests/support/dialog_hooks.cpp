/*
 * Plays scripted answers to message boxes and file dialogs and records what each was asked. Two
 * hook objects, one for each kind, are handed to MessageBox and FileDialog during static
 * initialization, and the static setters and getters below work on those same two objects. Queued
 * answers, records and the callback therefore carry over from one test to the next until they are
 * replaced or cleared.
 */
#include "tests/support/dialog_hooks.h"

#include <deque>
#include <utility>

namespace ql::test {
namespace {

class RecordingMessageBoxHook final : public MessageBoxHook {
  public:
    std::optional<MessageAnswer> Answer(const Message& message) override {
        shown.append(message);
        // The message is recorded but the queue not yet read, so the callback may look at
        // ShownMessages or still set the answer to this very box.
        if (onAsked)
            onAsked(message);
        if (nextAnswers.empty())
            return std::nullopt;
        const MessageAnswer answer = nextAnswers.front();
        nextAnswers.pop_front();
        return answer;
    }

    std::deque<MessageAnswer> nextAnswers;
    QList<Message> shown;
    std::function<void(const Message&)> onAsked;
};

class RecordingFileDialogHook final : public FileDialogHook {
  public:
    std::optional<QString> Answer(const FileDialogOptions& options) override {
        last = options;
        asked.append(options);
        if (nextFileNames.empty())
            return std::nullopt;
        QString fileName = std::move(nextFileNames.front());
        nextFileNames.pop_front();
        return fileName;
    }

    std::deque<QString> nextFileNames;
    QList<FileDialogOptions> asked;
    FileDialogOptions last;
};

RecordingMessageBoxHook& BoxHook() {
    // Built on first call, so the hook exists by the time kInstalled's initializer asks for its
    // address.
    static RecordingMessageBoxHook hook;
    return hook;
}

RecordingFileDialogHook& DialogHook() {
    static RecordingFileDialogHook hook;
    return hook;
}

// Installs both hooks as the test program starts, before any test shows a box.
[[maybe_unused]] const bool kInstalled = [] {
    MessageBox::SetHook(&BoxHook());
    FileDialog::SetHook(&DialogHook());
    return true;
}();

} // namespace

void MessageBoxes::SetOnAsked(std::function<void(const Message&)> onAsked) {
    BoxHook().onAsked = std::move(onAsked);
}

void MessageBoxes::SetNextAnswer(MessageAnswer answer) {
    // Replaces the whole queue: answers left over from an earlier call are dropped.
    BoxHook().nextAnswers = {answer};
}

void MessageBoxes::SetNextAnswers(std::initializer_list<MessageAnswer> answers) {
    BoxHook().nextAnswers.assign(answers.begin(), answers.end());
}

QList<Message> MessageBoxes::ShownMessages() {
    return BoxHook().shown;
}

void MessageBoxes::ClearShownMessages() {
    BoxHook().shown.clear();
}

void FileDialogs::SetNextFileName(const QString& fileName) {
    SetNextFileNames({fileName});
}

void FileDialogs::SetNextFileNames(const QStringList& fileNames) {
    RecordingFileDialogHook& hook = DialogHook();
    hook.nextFileNames.assign(fileNames.begin(), fileNames.end());
    // Starts the record afresh, while last keeps the options of the latest dialog.
    hook.asked.clear();
}

QList<FileDialogOptions> FileDialogs::AskedOptions() {
    return DialogHook().asked;
}

FileDialogOptions FileDialogs::LastOptions() {
    return DialogHook().last;
}

} // namespace ql::test
