#pragma once

#include <QString>

class QWidget;

namespace ql {

// The About box: titled with the program's title, the program's name and version, and
// dedication. Modal, owned by owner. Goes through MessageBox's test hook like any box.
void ShowAbout(QWidget* owner, const QString& dedication);

} // namespace ql
