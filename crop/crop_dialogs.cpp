#include "crop_dialogs.h"

#include "crop_run.h"

#include <settings_store/settings_store.h>
#include <support/paths.h>
#include <widgets/file_dialog.h>
#include <widgets/message_box.h>

namespace ql {
namespace {

// Backups are saved with either letter case of the extension.
constexpr const char* kXmlFilter = "XML files (*.xml *.XML);;All files (*)";

} // namespace

void RememberXmlFolder(QWidget* owner, const QString& fileName) {
    SettingsStore store;
    Status saved =
        store.SetText(kOfnPathsSection, kLastOpenXmlDirectoryKey, GetFilePath(fileName.toStdString()));
    if (saved)
        saved = store.Sync();
    if (!saved)
        MessageBox::Show(
            owner, {LeadAndReason("Can't save settings.", saved.ErrorText()), MessageStyle::CriticalOk, {}});
}

QString ChooseXMLFileToOpen(QWidget* owner) {
    FileDialogOptions options;
    options.title = "Choose XML file to crop";
    options.filter = kXmlFilter;
    options.initialFolder =
        QString::fromStdString(SettingsStore().GetText(kOfnPathsSection, kLastOpenXmlDirectoryKey, ""));
    const QString fileName = FileDialog::GetOpenFileName(owner, options);
    if (!fileName.isEmpty())
        RememberXmlFolder(owner, fileName);
    return fileName;
}

QString ChooseCroppedFileToSave(QWidget* owner, const QString& suggestedName, const QString& input) {
    FileDialogOptions options;
    options.title = "Save cropped XML file as";
    options.filter = kXmlFilter;
    options.initialFolder = QString::fromStdString(GetFilePath(suggestedName.toStdString()));
    options.initialFileName = suggestedName;
    options.defaultSuffix = "XML";
    for (;;) {
        const QString fileName = FileDialog::GetSaveFileName(owner, options);
        if (fileName.isEmpty())
            return {};
        if (!IsSameFile(fileName.toStdString(), input.toStdString())) {
            RememberXmlFolder(owner, fileName);
            return fileName;
        }
        MessageBox::Show(
            owner,
            {LeadAndReason(kCropOverInputText, "Choose another name for it."), MessageStyle::CriticalOk, {}});
    }
}

} // namespace ql
