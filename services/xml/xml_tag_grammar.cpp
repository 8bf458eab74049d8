/*
 * Answers questions about names, end tags and attribute values by walking the text with no state
 * kept between calls. The blank and name skippers take a position and return the next one, and the
 * public functions build on them. Reference decoding serves only the attribute comparison, which
 * trusts that the scan has already checked each reference.
 */
#include "services/xml/xml_tag_grammar.h"

#include "services/support/text_ops.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace ql {
namespace {

bool IsTagBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && IsTagBlank(text[at]))
        ++at;
    return at;
}

size_t SkipName(std::string_view text, size_t at) {
    while (at < text.size() && IsNameByte(text[at]))
        ++at;
    return at;
}

// The reference at text[at] ('&') decoded into out; the position after it. The text has been
// checked: every '&' starts a predefined entity or a character reference to an allowed character.
size_t DecodeReference(std::string_view text, size_t at, std::string& out) {
    // Without a ';' the body runs to the end of text, and a returned position one past the size
    // still ends the caller's loop.
    size_t semicolon = std::min(text.find(';', at), text.size());
    std::string_view body = text.substr(at + 1, semicolon - at - 1);
    struct Named {
        std::string_view name;
        char value;
    };
    for (const Named& named :
         {Named{"amp", '&'}, Named{"lt", '<'}, Named{"gt", '>'}, Named{"quot", '"'}, Named{"apos", '\''}}) {
        if (body == named.name) {
            out += named.value;
            return semicolon + 1;
        }
    }
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x';
        uint32_t value = 0;
        for (char c : body.substr(hex ? 2 : 1)) {
            uint32_t digit = c >= '0' && c <= '9'   ? uint32_t(c - '0')
                             : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
                                                    : uint32_t(c - 'A' + 10);
            // Clamping at each digit keeps the product within 32 bits, however long the reference.
            // "#x41" goes 4, then 4 * 16 + 1 = 65, 'A'.
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + digit, 0x10FFFF);
        }
        AppendUtf8(out, value);
        return semicolon + 1;
    }
    out += '&';
    return at + 1;
}

} // namespace

std::string_view LeadingName(std::string_view tag) {
    return tag.substr(0, SkipName(tag, 0));
}

bool EndTagCloses(std::string_view tag, std::string_view name) {
    // Two empty names would compare equal, so a nameless element is ruled out first.
    if (name.empty() || LeadingName(tag) != name)
        return false;
    size_t at = SkipBlanks(tag, name.size());
    // The size test comes first, keeping tag[at] in range.
    return at + 1 == tag.size() && tag[at] == '>';
}

bool AttributeValueIs(std::string_view raw, std::string_view expected) {
    if (raw.find('&') == std::string_view::npos)
        return raw == expected;
    std::string decoded;
    for (size_t at = 0; at < raw.size();) {
        if (raw[at] == '&')
            at = DecodeReference(raw, at, decoded);
        else
            decoded += raw[at++];
        // Decoded text only grows, so a longer one can't match any more.
        if (decoded.size() > expected.size())
            return false;
    }
    return decoded == expected;
}

} // namespace ql
