#pragma once

#include "services/support/result.h"

#include <QString>

namespace ql {

// Puts a text on the system clipboard, alone or beside an HTML form of it, in one change of
// the clipboard (so a reader never sees a half-written state). An error, with a description
// of the failure, when the clipboard could not be taken.
Status PutTextOnClipboard(const QString& text);
Status PutTextAndHtmlOnClipboard(const QString& text, const QString& htmlPrefix, const QString& htmlSuffix);

} // namespace ql
