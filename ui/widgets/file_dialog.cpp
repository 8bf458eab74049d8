#include "ui/widgets/file_dialog.h"

#include "ui/widgets/dialog_window.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QTreeView>

#include <utility>

namespace ql {
namespace {

enum class DialogKind { Open, Save, Folder };

// The detail view's size column fits the widest size it shows ("1023.99 MiB"); the dialog
// keeps the width of its last use otherwise, which may cut sizes short.
void WidenSizeColumn(QFileDialog* dialog) {
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || view->header()->count() < 2)
        return;
    const QFontMetrics metrics(view->font());
    const int wanted =
        metrics.horizontalAdvance(QStringLiteral("1023.99 MiB")) + 4 * metrics.averageCharWidth();
    if (view->header()->sectionSize(1) < wanted)
        view->header()->resizeSection(1, wanted);
}

// Set by tests only; the program shows every dialog.
FileDialogHook* g_hook = nullptr;

QFileDialog* CreateDialog(QWidget* parent, const FileDialogOptions& options, DialogKind kind) {
    auto* dialog = new QFileDialog(parent, options.title, options.initialFolder, options.filter);
    // Qt's own dialog behaves the same on every desktop: it keeps the initial folder and file,
    // adds the default suffix before asking about an existing file, and needs no desktop portal.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    SetUpDialogWindow(dialog);
    WidenSizeColumn(dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (kind == DialogKind::Open) {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    } else if (kind == DialogKind::Folder) {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDefaultSuffix(options.defaultSuffix);
    }
    if (!options.initialFileName.isEmpty()) {
        const QFileInfo initial(options.initialFileName);
        if (initial.isAbsolute())
            dialog->setDirectory(initial.absolutePath());
        dialog->selectFile(initial.fileName());
    }
    return dialog;
}

QString Run(QWidget* parent, const FileDialogOptions& options, DialogKind kind) {
    if (g_hook) {
        if (std::optional<QString> fileName = g_hook->Answer(options))
            return *std::move(fileName);
    }

    // The owner may go away while the dialog runs (its own event loop); the dialog goes with it.
    QPointer<QFileDialog> dialog = CreateDialog(parent, options, kind);
    const bool chosen = dialog->exec() == QDialog::Accepted && dialog;
    const QString fileName = chosen ? dialog->selectedFiles().value(0) : QString();
    delete dialog.data();
    return fileName;
}

} // namespace

QString FileDialog::GetOpenFileName(QWidget* parent, const FileDialogOptions& options) {
    return Run(parent, options, DialogKind::Open);
}

QString FileDialog::GetSaveFileName(QWidget* parent, const FileDialogOptions& options) {
    return Run(parent, options, DialogKind::Save);
}

void FileDialog::SetHook(FileDialogHook* hook) {
    g_hook = hook;
}

QString FileDialog::GetExistingFolder(QWidget* parent, const FileDialogOptions& options) {
    return Run(parent, options, DialogKind::Folder);
}

} // namespace ql
