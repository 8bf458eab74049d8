/*
 * Stateless text helpers that trim, cut, format and parse. The trims that return a copy, and
 * ParseInt32, narrow a view from both ends through one template and a character predicate, so no
 * string is built until the final range is known. ParseInt32 writes its output only once the whole
 * text has proved to be a number.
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

void TrimCRLFInPlace(std::string& text) {
    size_t end = text.size();
    while (end > 0 && IsLineEnd(text[end - 1]))
        --end;
    // The tail goes first, so the erase at the front has fewer characters to move.
    text.resize(end);
    size_t start = 0;
    while (start < text.size() && IsLineEnd(text[start]))
        ++start;
    text.erase(0, start);
}

std::string GetLineOnly(std::string_view text) {
    // Without a line end this is npos, which substr clamps to the whole text.
    size_t end = text.find_first_of("\r\n");
    return std::string(text.substr(0, end));
}

std::string CutRight(std::string_view text, int32_t n) {
    size_t end = text.size();
    for (int32_t i = 0; i < n && end > 0; ++i) {
        --end;
        // Continuation bytes look like 10xxxxxx. For "aé" (3 bytes) and n = 1, end goes to 2,
        // steps over 0xA9 to the lead byte at 1, and "a" remains.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end; // step over a whole UTF-8 character
    }
    return std::string(text.substr(0, end));
}

std::string FormatLong(int32_t value) {
    return std::to_string(value);
}

std::string FormatVersion(int32_t major, int32_t minor, int32_t revision) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

double LongToUnsignedLong(int32_t value) {
    // -1 becomes 4294967295; a double holds every 32-bit value exactly.
    return static_cast<double>(static_cast<uint32_t>(value));
}

bool ParseInt32(std::string_view text, int32_t& value) {
    std::string_view digits = TrimBy(text, IsBlank);
    // from_chars takes a minus sign but no plus.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return false;
    int32_t parsed = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // Stopping before the end means trailing characters, as in "12.5".
    if (ec != std::errc() || end != digits.data() + digits.size())
        return false;
    value = parsed;
    return true;
}

} // namespace ql
