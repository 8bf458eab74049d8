#include "generators.h"

#include "photo_post_walk.h"
#include "picture_addresses.h"

#include <app_info.h>
#include <support/text_ops.h>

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

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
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

std::string EscapeRubyString(std::string_view text) {
    std::string escaped(text);
    bool plain = std::none_of(text.begin(), text.end(), [](char c) { return c == '\\' || c == '"' || c == '#'; });
    if (plain)
        return escaped;
    ReplaceAll(escaped, "\\", "\\\\");
    ReplaceAll(escaped, "\"", "\\\"");
    ReplaceAll(escaped, "#", "\\#"); // "#{...}" would otherwise run as code when the file is loaded
    return escaped;
}

// A Ruby source text: one hash per picture with its "thumb" and, when it differs, its "link".
bool GenerateRubyHash(const std::string& xmlFileName, int32_t sizeCode, bool ads, const std::string& searchFor,
                      StatusSink* sink, std::string& postText, int32_t& itemCount) {
    PictureAddressReader addresses(sizeCode, ads);
    CValue value;
    std::string entries;
    PhotoPostWalk walk(xmlFileName, searchFor, sink, itemCount);
    walk.ReserveOutput(entries);
    bool done = walk.RunOverPictures([&](const XmlNode& post, const XmlNode& photo) {
        addresses.Read(post, photo, value);
        value.SetIMGElement(EscapeRubyString(value.IMGElement()));
        value.SetURLElement(EscapeRubyString(value.URLElement()));
        if (value.IsEqual()) {
            entries += "  { \"thumb\" => \"" + value.IMGElement() + "\" },\r\n";
        } else {
            entries += "  { \"link\" => \"" + value.URLElement() + "\",\r\n";
            entries += "    \"thumb\" => \"" + value.IMGElement() + "\" },\r\n";
        }
    });
    if (!done)
        return false;
    TrimCRLFInPlace(entries);
    WrapInRubyDocument(entries);
    postText = std::move(entries);
    return true;
}

} // namespace ql
