/*
 * Wraps the two file dialogs of a crop, one for the input and one for the output. The folder is
 * remembered only once a name is accepted, so a cancelled dialog or a refused name leaves it as it
 * was.
 */
#include "crop/crop_dialogs.h"

#include "crop/crop_run.h"

#include "services/support/paths.h"
#include "ui/widgets/file_dialog.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/xml_file_dialog.h"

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
    // The suggested name carries a path, and its folder is where the dialog starts.
    options.initialFolder = QString::fromStdString(GetFilePath(suggestedName.toStdString()));
    options.initialFileName = suggestedName;
    options.defaultSuffix = "XML";
    for (;;) {
        const QString fileName = FileDialog::GetSaveFileName(owner, options);
        if (fileName.isEmpty())
            return {};
        // Compares the files and not the spelling of their names, so a link to the input is
        // refused as well. A name that does not exist yet passes.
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
