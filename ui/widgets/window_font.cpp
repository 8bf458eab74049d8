/*
 * Chooses the windows' font by asking the font database first, since a QFont naming a missing
 * family is silently matched to another.
 */
#include "ui/widgets/window_font.h"

#include <QFontDatabase>

namespace ql {

QFont WindowFont() {
    const QString tahoma = QStringLiteral("Tahoma");
    QFont font = QFontDatabase::hasFamily(tahoma) ? QFont(tahoma)
                                                  : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(9);
    return font;
}

} // namespace ql
