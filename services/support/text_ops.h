#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql {

// Leading and trailing blanks (spaces, tabs, line ends, form feeds) removed.
std::string TrimEx(std::string_view text);
// CR and LF characters removed at both ends only.
std::string TrimCRLF(std::string_view text);
// In place, for large texts that should not be copied.
void TrimCRLFInPlace(std::string& text);
// The text up to its first CR or LF.
std::string GetLineOnly(std::string_view text);
// The text without its last n characters (UTF-8 aware); empty when n covers it all.
std::string CutRight(std::string_view text, int32_t n);

// A number for display: plain decimal, no grouping.
std::string FormatLong(int32_t value);
// A version for display: "major.minor.revision".
std::string FormatVersion(int32_t major, int32_t minor, int32_t revision);
// The bits of a signed 32-bit value read as unsigned (0 to 4294967295).
double LongToUnsignedLong(int32_t value);

// Converts a whole decimal number (optional sign, surrounding blanks allowed) to 32 bits;
// false for anything else, including fractions and out-of-range values.
bool ParseInt32(std::string_view text, int32_t& value);

} // namespace ql
