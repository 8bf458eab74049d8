#include "xml_tag_grammar.h"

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

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The reference at text[at] ('&') decoded into out; the position after it. The text has been
// checked: every '&' starts a predefined entity or a character reference to an allowed character.
size_t DecodeReference(std::string_view text, size_t at, std::string& out) {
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
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + digit, 0x10FFFF);
        }
        AppendUtf8(out, value);
        return semicolon + 1;
    }
    out += '&';
    return at + 1;
}

} // namespace

StartTagShape ReadStartTag(std::string_view tag, std::string_view valueOf) {
    StartTagShape shape;
    if (tag.empty() || !IsNameStartByte(tag[0]))
        return shape;
    size_t at = SkipName(tag, 1);
    shape.name = tag.substr(0, at);
    // After the name, and after every attribute value: '>', "/>", or blanks and what follows.
    for (;;) {
        if (at >= tag.size())
            return shape;
        char c = tag[at];
        if (c == '>') {
            shape.wellFormed = at + 1 == tag.size();
            return shape;
        }
        if (c == '/') {
            shape.selfClosing = true;
            shape.wellFormed = at + 2 == tag.size() && tag[at + 1] == '>';
            return shape;
        }
        if (!IsTagBlank(c))
            return shape;
        at = SkipBlanks(tag, at);
        if (at >= tag.size() || !IsNameStartByte(tag[at]))
            continue; // '>' or "/>" after the blanks; anything else fails above
        size_t nameStart = at;
        at = SkipName(tag, at);
        std::string_view attribute = tag.substr(nameStart, at - nameStart);
        at = SkipBlanks(tag, at);
        if (at >= tag.size() || tag[at] != '=')
            return shape;
        at = SkipBlanks(tag, at + 1);
        if (at >= tag.size() || (tag[at] != '"' && tag[at] != '\''))
            return shape;
        size_t close = tag.find(tag[at], at + 1);
        if (close == std::string_view::npos)
            return shape;
        if (!shape.hasValue && !valueOf.empty() && attribute == valueOf) {
            shape.value = tag.substr(at + 1, close - at - 1);
            shape.hasValue = true;
        }
        at = close + 1;
        // pugixml wants a blank between one attribute's value and the next attribute's name.
        if (at < tag.size() && IsNameStartByte(tag[at]))
            return shape;
    }
}

std::string_view EndTagName(std::string_view tag) {
    return tag.substr(0, SkipName(tag, 0));
}

bool EndTagCloses(std::string_view tag, std::string_view name) {
    if (name.empty() || EndTagName(tag) != name)
        return false;
    size_t at = SkipBlanks(tag, name.size());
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
        if (decoded.size() > expected.size())
            return false;
    }
    return decoded == expected;
}

} // namespace ql
