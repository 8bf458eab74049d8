#pragma once

#include <QString>

class QWidget;

namespace ql {

// The remembered XML folder and the open dialog for an XML file, shared by the window and the
// crop tool: every XML file dialog of the program opens in the folder of the XML file last
// opened or saved, and offers the same filter.

// Backups are saved with either letter case of the extension.
inline constexpr const char* kXmlFileFilter = "XML files (*.xml *.XML);;All files (*)";
// What the window reads: v1 XML backups and API v2 JSON files (the content decides how a file
// is read). The dialog matches patterns in either letter case.
inline constexpr const char* kBackupFileFilter = "Tumblr backups (*.xml *.json);;All files (*)";

// The remembered XML folder; "" before the first XML file was chosen.
QString RememberedXmlFolder();

// Stores the folder of fileName as the remembered XML folder; a failure is reported in a
// message box owned by owner.
void RememberXmlFolder(QWidget* owner, const QString& fileName);

// An open dialog titled title for an existing file, offering filter and starting in the
// remembered folder: the chosen file's full path, or "" when the user cancelled. The caller
// decides when the choice becomes the remembered folder.
QString AskForXmlFileToOpen(QWidget* owner, const QString& title, const char* filter = kXmlFileFilter);

// A folder dialog titled title, starting in the remembered folder: the chosen folder's full
// path, or "" when the user cancelled.
QString AskForBackupFolder(QWidget* owner, const QString& title);

} // namespace ql
