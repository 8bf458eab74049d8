#include "ui/shown_beginning.h"

namespace ql {

QString ShownBeginning(std::string_view utf8) {
    // A UTF-16 unit never takes more than 3 bytes of UTF-8 (a surrogate pair takes 4 for 2).
    const size_t room = size_t(kShownCharacters) * 3;
    std::string_view head = utf8.substr(0, room);
    // Cut at a character boundary: back over continuation bytes to the lead byte.
    if (head.size() < utf8.size()) {
        size_t end = head.size();
        while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        head = head.substr(0, end);
    }
    QString text = QString::fromUtf8(head.data(), qsizetype(head.size()));
    if (text.size() > kShownCharacters) {
        qsizetype cut = kShownCharacters;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

} // namespace ql
