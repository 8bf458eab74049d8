#pragma once

#include "services/support/result.h"

#include <QString>

class QWidget;

namespace ql {

// The user's own post template, as the settings dialog and the window's one-off format menu
// ask for it: the same open dialog, starting at the template chosen before, and the same check
// that a name can be used.

// Templates are plain text; their extension is the user's choice.
inline constexpr const char* kTemplateFileFilter = "Templates (*.txt *.tpl *.template);;All files (*)";

// An open dialog for an existing file, starting at current (its folder, with it selected) when
// it is given: the chosen file's full path, or "" when the user cancelled.
QString AskForTemplateFile(QWidget* owner, const QString& current);

// Whether path names a regular file (a link to one counts) that this process can open for
// reading; the error says what is wrong, as a sentence.
Status CheckTemplateFile(const QString& path);

} // namespace ql
