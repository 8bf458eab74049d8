#pragma once

#include <QFont>

namespace ql {

// The font of the program's windows: Tahoma 9 pt where the system has it, else the desktop's
// own font at that size.
QFont WindowFont();

} // namespace ql
