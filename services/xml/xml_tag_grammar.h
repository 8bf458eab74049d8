#pragma once

#include <string_view>

namespace ql {

// The shape of names and end tags as pugixml reads them, so the one pass over a backup's text
// can tell where elements begin and end, and whether pugixml would accept every tag, without
// building a document. (Start tags are read by the pass itself, as it checks their characters.)

// pugixml's name characters: a name starts with a letter, '_', ':' or any byte from 0x80 on,
// and goes on with those, digits, '-' and '.'.
enum NameByteClass : unsigned char { kNotName = 0, kNameStart = 1, kNameRest = 2 };
struct NameByteClasses {
    unsigned char of[256] = {};
    constexpr NameByteClasses() {
        for (int b = 0; b < 256; ++b) {
            const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
            if (letter || b == '_' || b == ':' || b >= 0x80)
                of[b] = kNameStart | kNameRest;
            else if ((b >= '0' && b <= '9') || b == '-' || b == '.')
                of[b] = kNameRest;
        }
    }
};
inline constexpr NameByteClasses kNameByteClasses;

inline bool IsNameStartByte(char c) {
    return kNameByteClasses.of[static_cast<unsigned char>(c)] & kNameStart;
}
inline bool IsNameByte(char c) {
    return kNameByteClasses.of[static_cast<unsigned char>(c)] & kNameRest;
}

// Whether an end tag, read from just after its "</" up to and including its closing '>',
// closes an element of this name: the same name, optional blanks, '>'.
bool EndTagCloses(std::string_view tag, std::string_view name);

// The name a tag's text begins with (its name characters from just after "<" or "</").
std::string_view LeadingName(std::string_view tag);

// Whether an attribute's raw value, its character and entity references decoded, is exactly
// the expected text (which holds no '&').
bool AttributeValueIs(std::string_view raw, std::string_view expected);

} // namespace ql
