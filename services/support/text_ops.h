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
// A name that came from outside (a file name of a backup folder), made safe to show in a message
// and on a terminal: control characters (C0, DEL, C1), the bidirectional formatting characters
// and the line and paragraph separators are escaped byte by byte (\n, \t, \e and the like, else
// \xNN), as is every byte that is not part of valid UTF-8; a backslash becomes \\, so the escaped
// text names exactly one byte sequence. Other valid UTF-8 is kept.
std::string PrintableName(std::string_view name);

// A number for display: decimal, its digits in groups of three from the right with
// groupSeparator between the groups ("": no grouping), a minus sign in front when negative.
// The caller picks the separator (the window takes its locale's); the text is the same
// whatever the process's locale.
std::string FormatLong(int32_t value, std::string_view groupSeparator = {});
// A version for display: "major.minor.revision".
std::string FormatVersion(int32_t major, int32_t minor, int32_t revision);
// The bits of a signed 32-bit value read as unsigned (0 to 4294967295).
double LongToUnsignedLong(int32_t value);

// Converts a whole decimal number (optional sign, surrounding blanks allowed) to 32 bits;
// false for anything else, including fractions and out-of-range values.
bool ParseInt32(std::string_view text, int32_t& value);

// The UTF-8 bytes of a code point that is a character (not a surrogate, at most U+10FFFF).
void AppendUtf8(std::string& out, uint32_t code);

// Text made safe in HTML, in text and in quoted attributes alike: & < > " ' as entities.
void AppendHtmlEscaped(std::string& out, std::string_view text);

} // namespace ql
