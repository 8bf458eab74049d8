/*
 * Keeps one folder in the settings store and starts both the file and the folder dialog there. The
 * dialogs only read it; a choice changes it only once a caller passes the chosen file to
 * RememberXmlFolder.
 */
#include "ui/widgets/xml_file_dialog.h"

#include "ui/widgets/file_dialog.h"
#include "ui/widgets/message_box.h"

#include "services/settings_store/settings_store.h"
#include "services/support/paths.h"

namespace ql {

QString RememberedXmlFolder() {
    return QString::fromStdString(SettingsStore().GetText(settings_keys::kLastOpenXmlDirectory));
}

void RememberXmlFolder(QWidget* owner, const QString& fileName) {
    SettingsStore store;
    Status saved = store.SetText(settings_keys::kLastOpenXmlDirectory, GetFilePath(fileName.toStdString()));
    // Sync runs only after SetText succeeded, so saved holds the first failure and the message
    // gives its cause.
    if (saved)
        saved = store.Sync();
    if (!saved)
        MessageBox::ShowFailure(owner, "Can't save settings.", saved.ErrorText());
}

QString AskForXmlFileToOpen(QWidget* owner, const QString& title, const char* filter) {
    FileDialogOptions options;
    options.title = title;
    options.filter = filter;
    options.initialFolder = RememberedXmlFolder();
    return FileDialog::GetOpenFileName(owner, options);
}

QString AskForBackupFolder(QWidget* owner, const QString& title) {
    FileDialogOptions options;
    options.title = title;
    options.initialFolder = RememberedXmlFolder();
    return FileDialog::GetExistingFolder(owner, options);
}

} // namespace ql
