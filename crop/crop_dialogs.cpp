/*
 * Runs the two dialogs of a crop and hands back plain names, with no file written here. The backup
 * chosen first is passed to the save dialog as input, so a name that leads to the same file is
 * turned down while that dialog is still open.
 */
#include "crop/crop_dialogs.h"

#include "crop/crop_run.h"

#include "services/support/paths.h"
#include "ui/widgets/file_dialog.h"
#include "ui/widgets/xml_file_dialog.h"

#include <optional>

namespace ql {

QString ChooseXMLFileToOpen(QWidget* owner) {
    const QString fileName = AskForXmlFileToOpen(owner, "Choose XML file to crop");
    if (!fileName.isEmpty())
        RememberXmlFolder(owner, fileName);
    return fileName;
}

QString ChooseCroppedFileToSave(QWidget* owner, const QString& suggestedName, const QString& input) {
    FileDialogOptions options;
    options.title = "Save cropped XML file as";
    options.filter = kXmlFileFilter;
    options.initialFolder = QString::fromStdString(GetFilePath(suggestedName.toStdString()));
    options.initialFileName = suggestedName;
    options.defaultSuffix = "XML";
    // Refused as soon as it is chosen: the dialog would otherwise first offer to replace it.
    options.refuseName = [input](const QString& fileName) -> std::optional<Message> {
        // A name with no file behind it yet is never the same file, so it passes; a link to the
        // input or another spelling of its path does not.
        if (!IsSameFile(fileName.toStdString(), input.toStdString()))
            return std::nullopt;
        return Message{
            LeadAndReason(kCropOverInputText, "Choose another name for it."), MessageStyle::CriticalOk, {}};
    };
    const QString fileName = FileDialog::GetSaveFileName(owner, options);
    if (!fileName.isEmpty())
        RememberXmlFolder(owner, fileName);
    return fileName;
}

} // namespace ql
