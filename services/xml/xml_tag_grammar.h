#pragma once

#include <string_view>

namespace ql {

// The shape of tags as pugixml reads them, so the one pass over a backup's text can tell
// where elements begin and end, and whether pugixml would accept every tag, without building
// a document. Anything these functions call ill-formed, pugixml refuses or might refuse; what
// they accept, it reads the same way.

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

// A start tag read from just after its '<' up to and including its closing '>'.
struct StartTagShape {
    bool wellFormed = false;
    bool selfClosing = false; // "<name .../>"
    std::string_view name;
    // The raw value (between the quotes) of the first attribute named as asked; hasValue tells
    // whether there is one.
    std::string_view value;
    bool hasValue = false;
};

// Reads a start tag: its name, then attributes (name, optional blanks, '=', optional blanks, a
// quoted value) each after at least one blank, then '>' or "/>". valueOf names the attribute
// whose value is wanted ("" for none).
StartTagShape ReadStartTag(std::string_view tag, std::string_view valueOf);

// Whether an end tag, read from just after its "</" up to and including its closing '>',
// closes an element of this name: the same name, optional blanks, '>'.
bool EndTagCloses(std::string_view tag, std::string_view name);

// The name an end tag gives (its name characters from just after "</").
std::string_view EndTagName(std::string_view tag);

// Whether an attribute's raw value, its character and entity references decoded, is exactly
// the expected text (which holds no '&').
bool AttributeValueIs(std::string_view raw, std::string_view expected);

} // namespace ql
