#include "engine/picture_list.h"

#include "engine/queries.h"

#include "services/xml/backup_queries.h"
#include "services/xml/xml_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace ql {
namespace {

const XmlQuery& PostIdQuery() {
    static const XmlQuery query("@id");
    return query;
}

const XmlQuery& PhotoUrlsQuery() {
    static const XmlQuery query("photo-url");
    return query;
}

const XmlQuery& MaxWidthQuery() {
    static const XmlQuery query("@max-width");
    return query;
}

// The tags whose start or end ends a line of text.
bool EndsLine(std::string_view tag) {
    std::string name;
    for (char c : tag.substr(tag.starts_with('/') ? 1 : 0)) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            break;
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    static const char* const kBlocks[] = {"br", "p",  "div", "li", "ul",         "ol", "h1", "h2",
                                          "h3", "h4", "h5",  "h6", "blockquote", "tr", "hr"};
    return std::any_of(std::begin(kBlocks), std::end(kBlocks),
                       [&](const char* block) { return name == block; });
}

void AppendUtf8(std::string& out, unsigned long code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Decodes the entity whose name (between & and ;) is given; false when it is not one we know.
bool AppendEntity(std::string& out, std::string_view name) {
    static const std::pair<const char*, const char*> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& [known, text] : kNamed) {
        if (name == known) {
            out += text;
            return true;
        }
    }
    if (name.size() < 2 || name[0] != '#')
        return false;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits(name.substr(hex ? 2 : 1));
    if (digits.empty() || digits.size() > 7)
        return false;
    char* end = nullptr;
    const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    if (*end != '\0')
        return false;
    AppendUtf8(out, code);
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

} // namespace

std::string CaptionFirstLine(std::string_view html) {
    std::string line;
    bool blank = false; // a blank is pending before the next character
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '<') {
            const size_t close = html.find('>', i);
            if (close == std::string_view::npos)
                break; // a tag cut short hides the rest
            if (EndsLine(html.substr(i + 1, close - i - 1)) && !line.empty())
                return line;
            i = close;
            continue;
        }
        if (IsBlank(c)) { // a line end in HTML is a blank like any other
            blank = !line.empty();
            continue;
        }
        if (blank) {
            line += ' ';
            blank = false;
        }
        if (c == '&') {
            const size_t semicolon = html.find(';', i);
            if (semicolon != std::string_view::npos && semicolon - i <= 10 &&
                AppendEntity(line, html.substr(i + 1, semicolon - i - 1))) {
                i = semicolon;
                continue;
            }
        }
        line += c;
    }
    return line;
}

void PictureLister::ReadPost(uint32_t post, const XmlNode& postNode) {
    current_ = PostPicture{};
    current_.post = post;
    current_.postId = NodeText(postNode.SelectSingleNode(PostIdQuery()));
    current_.postUrl = NodeText(postNode.SelectSingleNode(PostLinkQuery(settings_.LinkToPostFormat)));
    current_.captionLine =
        CaptionFirstLine(NodeTextView(postNode.SelectSingleNode(CaptionQuery()), scratch_));
    TagsQuery().SelectAll(postNode.Raw(), nodes_.Raw());
    for (int32_t i = 0; i < nodes_.Length(); ++i)
        current_.tags.push_back(NodeText(nodes_.Item(i)));
    hasPost_ = true;
}

void PictureLister::Add(uint32_t post, const XmlNode& postNode, int32_t place, const XmlNode& photo,
                        std::vector<PostPicture>& out) {
    if (out.size() >= kMostPicturesListed)
        return; // each half lists its first ones; the whole keeps the first of both
    if (!hasPost_ || current_.post != post)
        ReadPost(post, postNode);
    PostPicture picture = current_;
    picture.picture = place;
    picture.pictureUrl = NodeText(photo.SelectSingleNode(PictureUrlQuery(0)));
    // The 250-pixel size, else the smallest the picture lists.
    PhotoUrlsQuery().SelectAll(photo.Raw(), nodes_.Raw());
    long smallest = 0;
    for (int32_t i = 0; i < nodes_.Length(); ++i) {
        const XmlNode url = nodes_.Item(i);
        const long width = std::atol(NodeText(url.SelectSingleNode(MaxWidthQuery())).c_str());
        if (width == 250) {
            picture.thumbnailUrl = NodeText(url);
            break;
        }
        if (width > 0 && (smallest == 0 || width < smallest)) {
            smallest = width;
            picture.thumbnailUrl = NodeText(url);
        }
    }
    out.push_back(std::move(picture));
}

} // namespace ql
