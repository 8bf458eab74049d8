#pragma once

#include <QString>

namespace ql {

// Puts a text on the system clipboard, alone or beside an HTML form of it, in one change of
// the clipboard (so a reader never sees a half-written state). False, with a description of
// the failure, when the clipboard could not be taken.
bool PutTextOnClipboard(const QString& text, QString& error);
bool PutTextAndHtmlOnClipboard(const QString& text, const QString& htmlPrefix, const QString& htmlSuffix,
                               QString& error);

} // namespace ql
