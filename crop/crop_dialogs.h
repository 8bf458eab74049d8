#pragma once

#include <QString>

class QWidget;

namespace ql {

// The backup to crop, chosen in an open dialog that starts in the remembered XML folder;
// "" when the user cancelled. A confirmed choice becomes the remembered folder.
QString ChooseXMLFileToOpen(QWidget* owner);

// The name for the cropped copy, chosen in a save dialog that offers suggestedName; "" when the
// user cancelled. The input itself is refused (it must never change) and the dialog is offered
// again. A confirmed choice becomes the remembered folder.
QString ChooseCroppedFileToSave(QWidget* owner, const QString& suggestedName, const QString& input);

} // namespace ql
