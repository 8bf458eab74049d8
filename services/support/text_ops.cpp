/*
 * Trims, cuts, formats, parses and escapes text held as UTF-8 bytes. The trimming functions that
 * return a copy and ParseInt32 share TrimBy, with a predicate that says which characters go.
 * PrintableName walks its input one sequence at a time through Utf8SequenceAt, whose result
 * decides whether a character is copied, escaped whole, or treated as a single stray byte.
 */
#include "services/support/text_ops.h"

#include <charconv>

namespace ql {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Returns a view into text, valid only as long as text is. The second loop stops at start, so a
// text that is trimmed away completely gives an empty view.
template <typename Predicate> std::string_view TrimBy(std::string_view text, Predicate shouldTrim) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && shouldTrim(text[start]))
        ++start;
    while (end > start && shouldTrim(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

} // namespace

std::string TrimEx(std::string_view text) {
    return std::string(TrimBy(text, IsBlank));
}

std::string TrimCRLF(std::string_view text) {
    return std::string(TrimBy(text, IsLineEnd));
}

// Line ends inside the text stay: "\r\na\nb\n" becomes "a\nb". The tail goes first, so that erase
// has less to move.
void TrimCRLFInPlace(std::string& text) {
    size_t end = text.size();
    while (end > 0 && IsLineEnd(text[end - 1]))
        --end;
    text.resize(end);
    size_t start = 0;
    while (start < text.size() && IsLineEnd(text[start]))
        ++start;
    text.erase(0, start);
}

std::string GetLineOnly(std::string_view text) {
    // Without a line end, end is npos and substr takes the whole text.
    size_t end = text.find_first_of("\r\n");
    return std::string(text.substr(0, end));
}

// Counts characters, not bytes. Cutting 1 from "aé" (61 C3 A9) steps back over A9, a continuation
// byte, to C3, and leaves "a". An n of zero or less cuts nothing; one beyond the length gives "".
std::string CutRight(std::string_view text, int32_t n) {
    size_t end = text.size();
    for (int32_t i = 0; i < n && end > 0; ++i) {
        --end;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end; // step over a whole UTF-8 character
    }
    return std::string(text.substr(0, end));
}

namespace {

// The length of the valid UTF-8 sequence at the start of text (shortest form, no surrogate, at
// most U+10FFFF), with its code point; 0 when the first byte does not start one.
size_t Utf8SequenceAt(std::string_view text, char32_t& codePoint) {
    const auto byte = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
    // text must not be empty, which the loop in PrintableName ensures.
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t value = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // C0 and C1 are left out of the range above, as they could only start an overlong form of
        // an ASCII character.
        length = 2, value = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
    // sign.
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(k) & 0x3F);
    }
    // lowest is the first code point that needs this many bytes. E0 80 AF decodes to 0x2F, below
    // 0x800, so it is refused as overlong. codePoint is set only on success.
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

// Characters that move the cursor, reorder the text around them or break its line.
bool MustEscape(char32_t codePoint) {
    // In order: the C0 controls, DEL with the C1 controls, the line and paragraph separators, the
    // left-to-right and right-to-left marks, the directional embeddings and overrides, and the
    // directional isolates.
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x2028 ||
           codePoint == 0x2029 || (codePoint >= 0x200E && codePoint <= 0x200F) ||
           (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

void AppendEscapedByte(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    switch (byte) {
    case '\a':
        out += "\\a";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\v':
        out += "\\v";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    case 0x1B:
        out += "\\e";
        return;
    default:
        // Two digits each time, so the escape's end is clear even when a hex digit follows in the
        // name.
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
}

} // namespace

std::string PrintableName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        char32_t codePoint = 0;
        size_t length = Utf8SequenceAt(name, codePoint);
        if (length == 0) { // a byte that is not UTF-8: that byte alone, and go on after it
            AppendEscapedByte(out, static_cast<unsigned char>(name[0]));
            length = 1;
        } else if (codePoint == '\\') {
            // Doubled, so that a backslash and an "n" in the name cannot be mistaken for an
            // escaped line break.
            out += "\\\\";
        } else if (MustEscape(codePoint)) {
            // Escaped byte by byte, which shows what the name really holds: U+202E becomes
            // "\xE2\x80\xAE".
            for (size_t k = 0; k < length; ++k)
                AppendEscapedByte(out, static_cast<unsigned char>(name[k]));
        } else {
            out.append(name.substr(0, length));
        }
        name.remove_prefix(length);
    }
    return out;
}

std::string FormatLong(int32_t value, std::string_view groupSeparator) {
    // The magnitude as unsigned, so that INT32_MIN has one too.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    std::string digits;
    // Collects the digits from the last to the first; do-while, so that 0 still gives one digit.
    do {
        digits.push_back(static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    std::string text;
    text.reserve(digits.size() + (digits.size() / 3) * groupSeparator.size() + 1);
    if (value < 0)
        text.push_back('-');
    for (size_t left = digits.size(); left > 0; --left) {
        text.push_back(digits[left - 1]);
        // left - 1 digits are still to come, and a separator goes in where they make whole groups:
        // 1234567 gets one after the 1 and one after the 4. left > 1 keeps one from ending the
        // text.
        if (left > 1 && (left - 1) % 3 == 0)
            text.append(groupSeparator);
    }
    return text;
}

std::string FormatVersion(int32_t major, int32_t minor, int32_t revision) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

double LongToUnsignedLong(int32_t value) {
    // Reads the same 32 bits as unsigned: -1 becomes 4294967295. A double holds each such value
    // exactly.
    return static_cast<double>(static_cast<uint32_t>(value));
}

bool ParseInt32(std::string_view text, int32_t& value) {
    std::string_view digits = TrimBy(text, IsBlank);
    // std::from_chars accepts a leading '-' but no '+'.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return false;
    int32_t parsed = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // The number has to fill the text: "12x" stops early and fails, and 2147483648 fails as out of
    // range. value is then left as it was.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return false;
    value = parsed;
    return true;
}

// code is not checked here: the caller must pass a code point up to U+10FFFF that is no surrogate.
// 0xE9 takes the two-byte branch and gives C3 A9.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One pass over the input, so the '&' of an entity just added is not escaped again. With both
// quotes replaced, the text also fits inside an attribute value quoted either way.
void AppendHtmlEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
}

} // namespace ql
