#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
};

// Modal open and save dialogs. Tests hand over the next chosen file in advance instead of a
// person (no dialog is shown then) and read back what the dialog was asked to offer.
class FileDialog {
  public:
    // The chosen file's full path, or "" when the user cancelled. Only existing files can be chosen.
    static QString GetOpenFileName(QWidget* parent, const FileDialogOptions& options);
    // The chosen file's full path, or "" when the user cancelled. Asks before replacing a file.
    static QString GetSaveFileName(QWidget* parent, const FileDialogOptions& options);
    // The chosen folder's full path, or "" when the user cancelled; the filter is not used.
    static QString GetExistingFolder(QWidget* parent, const FileDialogOptions& options);

    // Test hooks, for the GUI thread. The next dialog returns fileName at once; "" plays a cancel.
    static void SetNextFileName(const QString& fileName);
    // The same for the next dialogs in turn, one name each (a run that asks more than once).
    static void SetNextFileNames(const QStringList& fileNames);
    // The options of the last dialog asked for (hooked or shown).
    static FileDialogOptions LastOptions();
    // The options of every dialog asked for since the last SetNextFileName(s), in order.
    static QList<FileDialogOptions> AskedOptions();
};

} // namespace ql
