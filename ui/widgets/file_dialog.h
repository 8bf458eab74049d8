#pragma once

#include "services/messages/message.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ql {

// What a file dialog is asked to offer.
struct FileDialogOptions {
    QString title;
    // Qt's filter form: "XML files (*.xml *.XML);;All files (*)".
    QString filter;
    QString initialFolder;
    // The suggested name (a full path or a name in initialFolder); mostly for save dialogs.
    QString initialFileName;
    // Save dialogs: added when the typed name has no extension ("xml").
    QString defaultSuffix;
    // Save dialogs: looks at the chosen name first, before the question whether to replace an
    // existing file. A message refuses the name: it is shown and the dialog stays open for
    // another name, the question never asked. Empty: every name is taken.
    std::function<std::optional<Message>(const QString& fileName)> refuseName;
};

// Sees every file dialog before it is shown. Only tests install one: they choose files in
// advance instead of a person and keep what was asked. The program has none, and keeps nothing.
class FileDialogHook {
  public:
    virtual ~FileDialogHook() = default;
    // Called on the GUI thread with what the dialog is asked to offer. A name is what the
    // dialog returns ("" plays a cancel), and no dialog is shown; nullopt shows the dialog. A
    // name that the options' refuseName refuses is refused as in the dialog (its message is
    // shown) and the hook is asked again.
    virtual std::optional<QString> Answer(const FileDialogOptions& options) = 0;
};

// Modal open and save dialogs.
class FileDialog {
  public:
    // The chosen file's full path, or "" when the user cancelled. Only existing files can be chosen.
    static QString GetOpenFileName(QWidget* parent, const FileDialogOptions& options);
    // The chosen file's full path, or "" when the user cancelled. Asks before replacing a file,
    // once the name has passed options.refuseName.
    static QString GetSaveFileName(QWidget* parent, const FileDialogOptions& options);
    // The chosen folder's full path, or "" when the user cancelled; the filter is not used.
    static QString GetExistingFolder(QWidget* parent, const FileDialogOptions& options);

    // Installs hook for the dialogs that follow (nullptr: none). For tests, on the GUI thread;
    // the hook must outlive its use.
    static void SetHook(FileDialogHook* hook);
};

} // namespace ql
