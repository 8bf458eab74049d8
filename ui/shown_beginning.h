#pragma once

#include <QString>

#include <string_view>

namespace ql {

// The beginning of a long UTF-8 text as the window's text boxes show it: the first 10240
// characters (UTF-16 units, never half a surrogate pair). Only that beginning is decoded, so a
// post of hundreds of megabytes costs no more than a short one.
inline constexpr qsizetype kShownCharacters = 10240;

QString ShownBeginning(std::string_view utf8);

} // namespace ql
