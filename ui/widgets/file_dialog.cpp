#include "ui/widgets/file_dialog.h"

#include "ui/widgets/dialog_window.h"
#include "ui/widgets/message_box.h"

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

using NameCheck = std::function<std::optional<Message>(const QString&)>;

// The check's refusal of fileName, shown over parent; false when the name is taken.
bool Refused(QWidget* parent, const NameCheck& refuseName, const QString& fileName) {
    if (!refuseName || fileName.isEmpty())
        return false;
    const std::optional<Message> refusal = refuseName(fileName);
    if (!refusal)
        return false;
    MessageBox::Show(parent, *refusal);
    return true;
}

// Qt's dialog, with the name chosen in a save dialog looked at before Qt's own checks: a name
// refused is never asked about (whether to replace it), the dialog simply stays open.
class CheckedFileDialog final : public QFileDialog {
  public:
    CheckedFileDialog(QWidget* parent, const FileDialogOptions& options)
        : QFileDialog(parent, options.title, options.initialFolder, options.filter),
          refuseName_(options.refuseName) {}

    void accept() override {
        if (acceptMode() == AcceptSave && refuseName_) {
            // The name as the dialog would take it: the default suffix added. A folder is
            // opened by the dialog, not taken.
            const QString fileName = selectedFiles().value(0);
            if (!QFileInfo(fileName).isDir() && Refused(this, refuseName_, fileName))
                return;
        }
        QFileDialog::accept();
    }

  private:
    NameCheck refuseName_;
};

QFileDialog* CreateDialog(QWidget* parent, const FileDialogOptions& options, DialogKind kind) {
    auto* dialog = new CheckedFileDialog(parent, options);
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
    // The hook plays the person: a name refused is answered with another.
    while (g_hook) {
        std::optional<QString> fileName = g_hook->Answer(options);
        if (!fileName)
            break;
        if (kind != DialogKind::Save || !Refused(parent, options.refuseName, *fileName))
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
