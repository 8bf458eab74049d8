/*
 * Escapes text, tests addresses and recognises character references for the post converters. One
 * scanner, ReferenceLength, decides what counts as a reference, both for passing it on unchanged
 * and for decoding it, so the two uses agree on where a reference ends. Letter case is folded for
 * ASCII only, which leaves the bytes of UTF-8 sequences alone.
 */
#include "ui/preview/html_text.h"

#include "services/support/text_ops.h"

#include <cstdint>

namespace ql::preview {
namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'f');
}

bool IsAlnum(char c) {
    return IsDigit(c) || (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'z');
}

// UTF-8 of a code point that a text may hold; "" for the ones it may not (NUL, surrogates, out
// of range), so a reference cannot smuggle them in.
std::string Utf8Of(uint32_t code) {
    std::string out;
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return out;
    AppendUtf8(out, code);
    return out;
}

// The length of a character reference at text[at] ('&' included), 0 when there is none.
size_t ReferenceLength(std::string_view text, size_t at) {
    // Bounds the scan, so a long run of letters after an "&" is not read to its end; a name or
    // number that reaches the bound without its ";" is no reference.
    constexpr size_t kLongest = 32;
    if (at >= text.size() || text[at] != '&')
        return 0;
    size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && LowerAscii(text[i]) == 'x';
        if (hex)
            ++i;
        const size_t digits = i;
        while (i < text.size() && i - at < kLongest && (hex ? IsHexDigit(text[i]) : IsDigit(text[i])))
            ++i;
        if (i == digits)
            return 0;
    } else {
        const size_t letters = i;
        while (i < text.size() && i - at < kLongest && IsAlnum(text[i]))
            ++i;
        if (i == letters)
            return 0;
    }
    // The length counts both "&" and ";": for "&#xE9;" the digits end at index 5, which gives 6.
    // Without the ";" the text is no reference.
    return i < text.size() && text[i] == ';' ? i + 1 - at : 0;
}

} // namespace

void AppendEscaped(std::string& out, std::string_view text) {
    AppendHtmlEscaped(out, text);
}

std::string Escaped(std::string_view text) {
    std::string out;
    AppendEscaped(out, text);
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[i]) != LowerAscii(prefix[i]))
            return false;
    return true;
}

bool IsWebAddress(std::string_view url) {
    const size_t rest = StartsWithNoCase(url, "http://") ? 7 : StartsWithNoCase(url, "https://") ? 8 : 0;
    // A scheme with nothing after it is no address.
    if (rest == 0 || rest == url.size())
        return false;
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\')
            return false;
    return true;
}

bool StartsCharacterReference(std::string_view text, size_t at) {
    return ReferenceLength(text, at) != 0;
}

std::string DecodeBasicEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A single pass, with decoded text never read again: "&amp;lt;" becomes "&lt;", not "<".
    for (size_t i = 0; i < text.size();) {
        const size_t length = ReferenceLength(text, i);
        if (length == 0) {
            out += text[i++];
            continue;
        }
        // Drops the "&" and the ";". The scanner asks for at least one character between them, so
        // name[0] exists.
        const std::string_view name = text.substr(i + 1, length - 2);
        std::string decoded;
        if (name[0] == '#') {
            const bool hex = name.size() > 1 && LowerAscii(name[1]) == 'x';
            uint32_t code = 0;
            for (const char c : name.substr(hex ? 2 : 1)) {
                const uint32_t digit = IsDigit(c) ? uint32_t(c - '0') : uint32_t(LowerAscii(c) - 'a' + 10);
                code = code * (hex ? 16 : 10) + digit;
                // Stopping here keeps code from wrapping round in 32 bits and coming back as a
                // valid character. Utf8Of then gives "" and the reference disappears from the
                // result.
                if (code > 0x10FFFF)
                    break;
            }
            decoded = Utf8Of(code);
        } else if (name == "amp") {
            decoded = "&";
        } else if (name == "lt") {
            decoded = "<";
        } else if (name == "gt") {
            decoded = ">";
        } else if (name == "quot") {
            decoded = "\"";
        } else if (name == "apos") {
            decoded = "'";
        } else {
            decoded = std::string(text.substr(i, length)); // a named reference we do not map
        }
        out += decoded;
        i += length;
    }
    return out;
}

} // namespace ql::preview
