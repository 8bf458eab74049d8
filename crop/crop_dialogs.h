#pragma once

#include <QString>

class QWidget;

namespace ql {

// The backup to crop, chosen in an open dialog that starts in the remembered XML folder;
// "" when the user cancelled. A confirmed choice becomes the remembered folder.
QString ChooseXMLFileToOpen(QWidget* owner);

// The name for the cropped copy, chosen in a save dialog that offers suggestedName; "" when the
// user cancelled. The input itself is refused as soon as it is chosen (it must never change;
// the dialog does not first offer to replace it) and the dialog stays open for another name.
// A confirmed choice becomes the remembered folder.
QString ChooseCroppedFileToSave(QWidget* owner, const QString& suggestedName, const QString& input);

} // namespace ql
