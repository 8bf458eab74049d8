/*
 * Translates Qt's buttons, modifiers and cursors to and from the control's numeric codes, without
 * keeping any state.
 */
#include "host_codes.h"

namespace framewick {

// Takes one button or a whole set: left and middle held together give 1 | 4 = 5. Other buttons add
// nothing, so they alone give 0.
std::int16_t ButtonCode(Qt::MouseButtons buttons) {
    std::int16_t code = 0;
    if (buttons & Qt::LeftButton)
        code |= 1;
    if (buttons & Qt::RightButton)
        code |= 2;
    if (buttons & Qt::MiddleButton)
        code |= 4;
    return code;
}

std::int16_t ShiftCode(Qt::KeyboardModifiers modifiers) {
    std::int16_t code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= 1;
    if (modifiers & Qt::ControlModifier)
        code |= 2;
    if (modifiers & Qt::AltModifier)
        code |= 4;
    return code;
}

std::optional<QCursor> CursorForPointerCode(std::int16_t code, const QPixmap& icon) {
    switch (code) {
    // No value, unlike an arrow cursor, makes Panel::applyPointer unset the widget's own cursor.
    case kPointerDefault:
        return std::nullopt;
    case 1:
        return QCursor(Qt::ArrowCursor);
    case 2:
        return QCursor(Qt::CrossCursor);
    case 3:
        return QCursor(Qt::IBeamCursor);
    case 4:
        return QCursor(Qt::ArrowCursor); // the small square "icon" pointer has no Qt shape
    case 5:
        return QCursor(Qt::SizeAllCursor);
    case 6:
        return QCursor(Qt::SizeBDiagCursor);
    case 7:
        return QCursor(Qt::SizeVerCursor);
    case 8:
        return QCursor(Qt::SizeFDiagCursor);
    case 9:
        return QCursor(Qt::SizeHorCursor);
    case 10:
        return QCursor(Qt::UpArrowCursor);
    case 11:
        return QCursor(Qt::WaitCursor);
    case 12:
        return QCursor(Qt::ForbiddenCursor);
    case 13:
        return QCursor(Qt::BusyCursor);
    case 14:
        return QCursor(Qt::WhatsThisCursor);
    case 15:
        return QCursor(Qt::SizeAllCursor);
    case kPointerCustom:
        // Code 99 may be set before its icon: the arrow stands in until Panel::setMouseIcon
        // applies the pointer again.
        return icon.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(icon);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

} // namespace framewick
