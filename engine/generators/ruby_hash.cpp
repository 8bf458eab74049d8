#include "engine/generators.h"

#include "engine/photo_post_walk.h"
#include "engine/picture_addresses.h"

#include "services/app_info.h"
#include "services/support/text_ops.h"

#include <algorithm>
#include <ctime>

namespace ql {
namespace {

std::string CurrentLocalYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_year + 1900);
}

// The frame around the entries: a document-information hash, then the $pictures array.
// The entries are wrapped where they lie, since they can be very large.
void WrapInRubyDocument(std::string& entries) {
    std::string head;
    head += "#!/usr/bin/ruby\r\n";
    head += "# encoding: utf-8\r\n";
    head += "\r\n";
    head += "$document_info = { \"copyright-year\" => \"" + CurrentLocalYear() + "\",\r\n";
    head += "                   \"generator-name\" => \"" + std::string(kProgramTitle) + " " +
            FormatVersion(kVersionMajor, kVersionMinor, kVersionRevision) + "\",\r\n";
    head += "                   \"title\" => \"\" }\r\n";
    head += "\r\n";
    head += "$pictures = [\r\n";
    const std::string_view tail = "\r\n]";
    entries.reserve(head.size() + entries.size() + tail.size());
    entries.insert(0, head);
    entries += tail;
}

} // namespace

void AppendRubyEscaped(std::string& out, std::string_view text) {
    // One pass gives what doubling backslashes and then escaping quotes gives, plus "#",
    // which would otherwise start an interpolation ("#{...}" runs as code when loaded).
    // A real address holds none of them: one vectorised search per character finds the first,
    // and the text before it goes out in one piece.
    size_t first = std::string_view::npos;
    for (char special : std::string_view("\\\"#"))
        first = std::min(first, text.find(special));
    if (first == std::string_view::npos) {
        out.append(text);
        return;
    }
    size_t plainFrom = 0;
    for (size_t i = first; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' || c == '"' || c == '#') {
            out.append(text.substr(plainFrom, i - plainFrom)).append(1, '\\');
            plainFrom = i;
        }
    }
    out.append(text.substr(plainFrom));
}

std::string EscapeRubyString(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    AppendRubyEscaped(escaped, text);
    return escaped;
}

// A Ruby source text: one hash per picture with its "thumb" and, when it differs, its "link".
void GenerateRubyHash(PhotoPostWalk& walk, int32_t sizeCode, bool ads) {
    PictureAddressReader addresses(walk, sizeCode, ads);
    CValue value;
    walk.WritePictures(
        [&](std::string& entries, const XmlNode& post, const XmlNode& photo) {
            addresses.Read(post, photo, value);
            // Escaping keeps texts apart, so the raw addresses compare as the escaped ones would.
            if (value.IsEqual()) {
                entries += "  { \"thumb\" => \"";
                AppendRubyEscaped(entries, value.IMGElement());
                entries += "\" },\r\n";
            } else {
                entries += "  { \"link\" => \"";
                AppendRubyEscaped(entries, value.URLElement());
                entries += "\",\r\n    \"thumb\" => \"";
                AppendRubyEscaped(entries, value.IMGElement());
                entries += "\" },\r\n";
            }
        },
        WrapInRubyDocument);
}

} // namespace ql
