#include "services/json/json_piece_parser.h"

#include "services/json/json_chars.h"
#include "services/xml/xml_source.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace ql {
namespace {

// The offset of the first byte of text that is not valid UTF-8 (text.size() when all is).
size_t FirstInvalidUtf8(std::string_view text) {
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        if (length == 0 || i + length > size)
            return i;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return i;
        const auto second = static_cast<unsigned char>(text[i + 1 < size ? i + 1 : i]);
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F))
            return i;
        i += length;
    }
    return size;
}

// The surrogate half a \uXXXX escape at at stands for: 1 high, 2 low, 0 neither.
int SurrogateAt(std::string_view text, size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u' || !IsHexDigit(text[at + 5]))
        return 0;
    const char a = static_cast<char>(text[at + 2] | 0x20);
    const char b = static_cast<char>(text[at + 3] | 0x20);
    if (a != 'd')
        return 0;
    if (b == '8' || b == '9' || b == 'a' || b == 'b')
        return 1;
    if (b == 'c' || b == 'd' || b == 'e' || b == 'f')
        return 2;
    return 0;
}

// The text with every \u escape of a lone surrogate (half of a pair without its other half)
// taken out: such escapes stand for no character.
std::string WithoutLoneSurrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const int half = SurrogateAt(text, i);
        if (half == 1 && SurrogateAt(text, i + 6) == 2) {
            out.append(text.substr(i, 12));
            i += 11;
        } else if (half != 0) {
            i += 5;
        } else {
            out.append(text.substr(i, 2)); // any other escape, kept whole
            ++i;
        }
    }
    return out;
}

// Whether a JSON number's text can be held as the parser holds numbers: a whole number in 64 bits
// (signed or not), or any other number as a finite double.
bool NumberFits(std::string_view number) {
    const bool whole = number.find_first_of(".eE") == std::string_view::npos;
    const char* first = number.data();
    const char* last = first + number.size();
    if (whole) {
        if (number.front() == '-') {
            int64_t value = 0;
            return std::from_chars(first, last, value).ec == std::errc();
        }
        uint64_t value = 0;
        return std::from_chars(first, last, value).ec == std::errc();
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && std::isfinite(value);
}

// The text with every number that cannot be held (a whole number beyond 64 bits, 1e400) made a
// string of its own digits, which JSON allows anywhere a number stands: a field the reading never
// looks at then does not matter, and an id keeps its digits.
std::string WithUnheldNumbersAsText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool inString = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) {
                out += text[i + 1];
                i += 2;
                continue;
            }
            inString = c != '"';
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            ++i;
            continue;
        }
        if (c == '-' || IsDecimalDigit(c)) {
            size_t end = i + 1;
            while (end < text.size() && (IsDecimalDigit(text[end]) || text[end] == '.' || text[end] == 'e' ||
                                         text[end] == 'E' || text[end] == '+' || text[end] == '-'))
                ++end;
            const std::string_view number = text.substr(i, end - i);
            if (NumberFits(number))
                out.append(number);
            else
                out.append("\"").append(number).append("\"");
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// What a parse refused, in our words rather than the parser's.
std::string JsonFaultInWords(simdjson::error_code error) {
    switch (error) {
    case simdjson::DEPTH_ERROR:
        return "Values nested more than 1000 levels deep";
    case simdjson::NUMBER_ERROR:
    case simdjson::NUMBER_OUT_OF_RANGE:
        return "A number that can't be read";
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
        return "A word that JSON does not have";
    case simdjson::UNESCAPED_CHARS:
        return "A control character inside a string";
    case simdjson::UNCLOSED_STRING:
        return "A string that is not closed";
    case simdjson::EMPTY:
        return "No value";
    default:
        return "The text is not a JSON value";
    }
}

} // namespace

Result<simdjson::dom::element> JsonPieceParser::Parse(std::string_view text, const JsonRange& range,
                                                      bool paddedAfter) {
    // The fault at offset in text, with its place.
    const auto fault = [text](std::string reason, uint64_t offset) {
        Error error{std::move(reason)};
        LocateInText(text, static_cast<size_t>(offset), error.line, error.column);
        return error;
    };
    simdjson::dom::element value;
    // As deep as the scan follows (1000 levels), so a text the scan would refuse as nested too
    // deeply does not parse either. The parser grows with what it reads.
    if (!allocated_ && parser_.allocate(64 * 1024, 1000) != simdjson::SUCCESS)
        return fault("Not enough memory to read the post", range.begin);
    allocated_ = true;
    std::string_view piece = text.substr(range.begin, range.end - range.begin);
    simdjson::error_code error = simdjson::SUCCESS;
    if (paddedAfter || text.size() - range.end >= simdjson::SIMDJSON_PADDING) {
        // The parser reads up to that many bytes past the piece, whatever they hold: the text's
        // own bytes after it do, without a copy.
        error = parser_.parse(piece.data(), piece.size(), false).get(value);
    } else {
        buffer_.resize(piece.size() + simdjson::SIMDJSON_PADDING);
        std::memcpy(buffer_.data(), piece.data(), piece.size());
        error = parser_.parse(buffer_.data(), piece.size(), false).get(value);
    }
    // What the parser refuses but JSON allows is mended on a copy of the piece and parsed again.
    std::string repaired;
    const auto parseRepaired = [&](std::string mended) {
        repaired = std::move(mended);
        buffer_.resize(repaired.size() + simdjson::SIMDJSON_PADDING);
        std::memcpy(buffer_.data(), repaired.data(), repaired.size());
        return parser_.parse(buffer_.data(), repaired.size(), false).get(value);
    };
    if (error == simdjson::STRING_ERROR) // a lone surrogate's escape stands for nothing
        error = parseRepaired(WithoutLoneSurrogates(piece));
    if (error == simdjson::NUMBER_ERROR || error == simdjson::NUMBER_OUT_OF_RANGE)
        error = parseRepaired(WithUnheldNumbersAsText(repaired.empty() ? piece : std::string_view(repaired)));
    if (error == simdjson::SUCCESS)
        return value;
    if (error == simdjson::UTF8_ERROR)
        return fault("Text that is not valid UTF-8", range.begin + FirstInvalidUtf8(piece));
    if (error == simdjson::MEMALLOC)
        return fault("Not enough memory to read the post", range.begin);
    return fault("Not valid JSON: " + JsonFaultInWords(error), range.begin);
}

} // namespace ql
