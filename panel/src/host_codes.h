#pragma once

// The numeric codes of the control's events and pointer property, translated from and to Qt.

#include <QCursor>
#include <QPixmap>
#include <Qt>

#include <cstdint>
#include <optional>

namespace framewick {

// Button codes: left 1, right 2, middle 4, combined as bits.
std::int16_t ButtonCode(Qt::MouseButtons buttons);

// Shift-state codes: Shift 1, Ctrl 2, Alt 4, combined as bits.
std::int16_t ShiftCode(Qt::KeyboardModifiers modifiers);

inline constexpr std::int16_t kPointerDefault = 0;
inline constexpr std::int16_t kPointerCustom = 99;

// The cursor for a pointer code: nothing for the default (0), which leaves the surrounding
// window's pointer; the icon for custom (99), or the arrow while there is no icon; the arrow for
// codes that have no pointer of their own.
std::optional<QCursor> CursorForPointerCode(std::int16_t code, const QPixmap& icon);

} // namespace framewick
