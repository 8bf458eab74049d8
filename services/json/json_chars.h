#pragma once

#include <algorithm>
#include <string_view>

namespace ql {

// The character classes the JSON reading asks about.

// A blank between JSON tokens: space, tab, line feed, carriage return.
constexpr bool IsJsonBlank(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

constexpr bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether text is one or more decimal digits and nothing else.
inline bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsDecimalDigit(c); });
}

} // namespace ql
