/*
 * Lets the user choose a template file and checks a path in steps, the first failed step giving
 * the error.
 */
#include "ui/widgets/template_file_dialog.h"

#include "ui/widgets/file_dialog.h"

#include <QFile>
#include <QFileInfo>

namespace ql {

QString AskForTemplateFile(QWidget* owner, const QString& current) {
    FileDialogOptions options;
    options.title = "Choose a post template";
    options.filter = kTemplateFileFilter;
    if (!current.isEmpty()) {
        // The folder without the name: "/a/b.txt" gives "/a". With no current file, both fields
        // stay empty.
        options.initialFolder = QFileInfo(current).absolutePath();
        options.initialFileName = current;
    }
    // "" after a cancel, which CheckTemplateFile would report as no file named.
    return FileDialog::GetOpenFileName(owner, options);
}

Status CheckTemplateFile(const QString& path) {
    if (path.isEmpty())
        return Error{"No template file is named: choose one, or another post format."};
    const QFileInfo info(path);
    const std::string shown = path.toStdString();
    // Links are followed, so one whose target is gone counts as missing.
    if (!info.exists())
        return Error{"The template file \"" + shown + "\" does not exist."};
    // Checked before opening: opening a FIFO or a device could wait, or read something else.
    if (!info.isFile())
        return Error{"\"" + shown + "\" is not a regular file."};
    QFile file(path);
    // Only a trial: nothing is read, and the file closes on return.
    if (!file.open(QIODevice::ReadOnly))
        return Error{"The template file \"" + shown +
                     "\" cannot be read: " + file.errorString().toStdString() + "."};
    return {};
}

} // namespace ql
