#pragma once

// OLE_COLOR: the 32-bit colour of the control properties. With bit 31 set, the low byte is a
// system colour index resolved against a palette at paint time; otherwise the value is 0x00BBGGRR.
// Header-only, so the program's own controls can resolve colours without linking Framewick.

#include <QColor>
#include <QPalette>

#include <array>
#include <cstdint>
#include <optional>

namespace framewick {

using OLE_COLOR = std::uint32_t;

inline constexpr OLE_COLOR kSystemColorFlag = 0x80000000u;

// Classic system colour indexes (0..30) that the controls use by name.
enum SystemColorIndex : std::uint8_t {
    kSysWindowFrame = 6,
    kSysButtonFace = 15,
    kSysButtonShadow = 16,
    kSys3DHighlight = 20,
    kSys3DDarkShadow = 21,
    kSys3DLight = 22,
};

constexpr OLE_COLOR SystemColor(std::uint8_t index) {
    return kSystemColorFlag | index;
}

// The one place where classic system colour indexes meet palette roles: each index maps to the
// role whose colour plays the same part in the desktop's scheme. Index 25 has no meaning in the
// classic set and stays unmapped.
inline std::optional<QPalette::ColorRole> PaletteRoleForSystemColor(std::uint8_t index) {
    using R = QPalette;
    static constexpr std::array<std::optional<QPalette::ColorRole>, 31> roles = {
        R::Button,          //  0 scroll bar track
        R::Dark,            //  1 desktop background
        R::Highlight,       //  2 active caption
        R::Mid,             //  3 inactive caption
        R::Window,          //  4 menu background
        R::Base,            //  5 window (edit field) background
        R::Shadow,          //  6 window frame
        R::WindowText,      //  7 menu text
        R::Text,            //  8 window (edit field) text
        R::HighlightedText, //  9 caption text
        R::Window,          // 10 active border
        R::Window,          // 11 inactive border
        R::Dark,            // 12 application workspace
        R::Highlight,       // 13 selection background
        R::HighlightedText, // 14 selection text
        R::Button,          // 15 button face
        R::Dark,            // 16 button shadow
        R::PlaceholderText, // 17 grey (disabled) text
        R::ButtonText,      // 18 button text
        R::Midlight,        // 19 inactive caption text
        R::Light,           // 20 3D highlight
        R::Shadow,          // 21 3D dark shadow
        R::Midlight,        // 22 3D light
        R::ToolTipText,     // 23 tooltip text
        R::ToolTipBase,     // 24 tooltip background
        std::nullopt,       // 25 unused
        R::Link,            // 26 hot-tracked item
        R::Highlight,       // 27 active caption gradient
        R::Mid,             // 28 inactive caption gradient
        R::Highlight,       // 29 highlighted menu item
        R::Window,          // 30 menu bar
    };
    if (index >= roles.size())
        return std::nullopt;
    return roles[index];
}

// The colour to paint for value, with system colours taken from palette (its current group).
// An index without a role paints black, as an unresolvable colour would.
inline QColor ResolveOleColor(OLE_COLOR value, const QPalette& palette) {
    if (value & kSystemColorFlag) {
        const auto role = PaletteRoleForSystemColor(static_cast<std::uint8_t>(value & 0xFFu));
        return role ? palette.color(*role) : QColor(Qt::black);
    }
    return QColor(int(value & 0xFFu), int((value >> 8) & 0xFFu), int((value >> 16) & 0xFFu));
}

} // namespace framewick
