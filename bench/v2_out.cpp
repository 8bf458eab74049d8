/*
 * Turns a v1 XML backup into API v2 JSON by appending to strings, with no JSON library to check
 * the result. WriteV2 opens the backup's post index, parses one post at a time and hands its
 * element to AppendPost, which adds the members to the end of the string it is given. Field and
 * Number leave a comma behind them, so the order of the calls decides whether the output is valid
 * JSON. The folder flag picks between one file per post and a single response written in chunks.
 */
#include "bench/v2_out.h"

#include "services/xml/xml_backup.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace qlbench {
namespace {

// Appends text as a JSON string. ascii: every non-ASCII character as a \u escape (surrogate
// pairs above U+FFFF); slashes escaped as the API escapes them.
void AppendString(std::string& out, std::string_view text, bool ascii) {
    static const char kHex[] = "0123456789abcdef";
    auto escape = [&](unsigned unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(unit >> shift) & 0xF];
    };
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed the bytes from 0x80 up would be negative and be
        // taken for control characters below.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '/') {
            out += "\\/";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            escape(c);
        } else if (c < 0x80 || !ascii) {
            out += static_cast<char>(c);
        } else {
            // The lead byte tells the length of the UTF-8 sequence and gives its low bits, then
            // each following byte adds six more: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            unsigned code = c & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
            // The size check keeps a sequence cut short by the end of the text from being read
            // past it.
            for (int k = 1; k < length && i + 1 < text.size(); ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
            if (code >= 0x10000) {
                code -= 0x10000;
                escape(0xD800 + (code >> 10));
                escape(0xDC00 + (code & 0x3FF));
            } else {
                escape(code);
            }
        }
    }
    out += '"';
}

// The name goes out as it is, so it must need no escaping. The comma at the end means that another
// member has to follow.
void Field(std::string& out, const char* name, std::string_view value, bool ascii) {
    out += '"';
    out += name;
    out += "\":";
    AppendString(out, value, ascii);
    out += ',';
}

// The digits are copied from the XML without a conversion, so a long id loses no precision. An
// empty or missing attribute becomes 0, which keeps the JSON valid.
void Number(std::string& out, const char* name, std::string_view digits) {
    out += '"';
    out += name;
    out += "\":";
    out += digits.empty() ? "0" : digits;
    out += ',';
}

// One picture as the API lists it: its sizes, widest first, and the original.
void AppendPhoto(std::string& out, pugi::xml_node picture, pugi::xml_node sizeSource, bool ascii) {
    out += "{\"caption\":\"\",\"alt_sizes\":[";
    bool first = true;
    std::string_view widest;
    for (pugi::xml_node url = picture.child("photo-url"); url; url = url.next_sibling("photo-url")) {
        if (!first)
            out += ',';
        first = false;
        const char* width = url.attribute("max-width").value();
        // The first address that isn't empty is taken as the widest; no widths are compared, so
        // this relies on the backup listing the widest first.
        if (widest.empty())
            widest = url.child_value();
        out += "{\"url\":";
        AppendString(out, url.child_value(), ascii);
        out += ",\"width\":";
        out += width;
        out += ",\"height\":";
        // Only max-width is read for a size, so it serves as the height as well.
        out += width;
        out += '}';
    }
    out += "],\"original_size\":{\"url\":";
    AppendString(out, widest, ascii);
    out += ",\"width\":";
    out += sizeSource.attribute("width").as_string("1280");
    out += ",\"height\":";
    out += sizeSource.attribute("height").as_string("1280");
    out += "}}";
}

// Types other than these two keep their v1 name. The result may be a view of the argument's own
// characters, so it must not outlive them.
std::string_view V2Type(std::string_view type) {
    if (type == "regular")
        return "text";
    if (type == "conversation")
        return "chat";
    return type;
}

// One v1 post as an API v2 post object.
void AppendPost(std::string& out, pugi::xml_node post, const std::string& blogName, bool ascii) {
    const std::string_view type = post.attribute("type").value();
    out += '{';
    Field(out, "type", V2Type(type), ascii);
    Field(out, "blog_name", blogName, ascii);
    Number(out, "id", post.attribute("id").value());
    Field(out, "id_string", post.attribute("id").value(), ascii);
    Field(out, "post_url", post.attribute("url-with-slug").value(), ascii);
    Field(out, "slug", post.attribute("slug").value(), ascii);
    Field(out, "date", post.attribute("date-gmt").value(), ascii);
    Number(out, "timestamp", post.attribute("unix-timestamp").value());
    Field(out, "state", "published", ascii);
    Field(out, "format", post.attribute("format").value(), ascii);
    Field(out, "reblog_key", post.attribute("reblog-key").value(), ascii);
    Field(out, "short_url", "https://tmblr.co/Z" + std::string(post.attribute("reblog-key").value()), ascii);
    out += "\"note_count\":0,\"can_like\":true,\"can_reblog\":true,\"display_avatar\":true,";
    out += "\"tags\":[";
    bool first = true;
    for (pugi::xml_node tag = post.child("tag"); tag; tag = tag.next_sibling("tag")) {
        if (!first)
            out += ',';
        first = false;
        AppendString(out, tag.child_value(), ascii);
    }
    out += "],";
    if (type == "photo") {
        Field(out, "caption", post.child_value("photo-caption"), ascii);
        out += "\"photos\":[";
        pugi::xml_node set = post.child("photoset");
        if (set) {
            bool firstPhoto = true;
            for (pugi::xml_node photo = set.child("photo"); photo; photo = photo.next_sibling("photo")) {
                if (!firstPhoto)
                    out += ',';
                firstPhoto = false;
                AppendPhoto(out, photo, photo, ascii);
            }
        } else {
            // Outside a photoset the addresses and the size are read from the post element itself,
            // so it fills both roles.
            AppendPhoto(out, post, post, ascii);
        }
        out += "],";
    } else {
        // The post's texts, whatever its type, as its body.
        std::string body;
        // child_value gives the text directly inside an element, so deeper elements add nothing.
        // The texts are joined without a separator: "A" and "B" give "AB".
        for (pugi::xml_node child = post.first_child(); child; child = child.next_sibling())
            if (std::strcmp(child.name(), "tag") != 0)
                body += child.child_value();
        Field(out, "body", body, ascii);
    }
    // This last member has no comma after it, which ends the run of commas left by the calls
    // above.
    out += "\"trail\":[]}";
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

bool WriteV2(const std::string& xmlBackup, const std::string& out, bool folder) {
    const ql::Result<std::shared_ptr<const ql::XmlPostIndex>> load = ql::OpenXmlBackup(xmlBackup);
    if (!load) {
        std::fprintf(stderr, "Can't read %s: %s\n", xmlBackup.c_str(), load.ErrorText().c_str());
        return false;
    }
    // The index belongs to what load holds, so load has to live as long as this reference is used.
    const ql::XmlPostIndex& index = *load.Value();
    // The blog's name, from the tumblelog element before the posts.
    std::string blogName;
    const std::string_view text = index.Text();
    if (size_t at = text.find("<tumblelog name=\""); at != std::string_view::npos) {
        // 17 is the length of the text searched for, its quotation mark included, so at now stands
        // on the first character of the name.
        at += 17;
        blogName = std::string(text.substr(at, text.find('"', at) - at));
    }
    const std::string blogUrl = "https://" + blogName + ".tumblr.com/";

    std::FILE* file = nullptr;
    if (folder) {
        std::error_code error;
        std::filesystem::create_directories(out + "/json", error);
        if (error) {
            std::fprintf(stderr, "Can't create %s/json: %s\n", out.c_str(), error.message().c_str());
            return false;
        }
    } else {
        file = std::fopen(out.c_str(), "wb");
        if (!file) {
            std::fprintf(stderr, "Can't create %s: %s\n", out.c_str(), std::strerror(errno));
            return false;
        }
    }
    std::string buffer = "{\"meta\":{\"status\":200,\"msg\":\"OK\"},\"response\":{\"blog\":{\"name\":";
    AppendString(buffer, blogName, false);
    buffer += ",\"title\":";
    AppendString(buffer, "Photos of " + blogName, false);
    buffer += ",\"url\":";
    AppendString(buffer, blogUrl, false);
    buffer += ",\"posts\":" + std::to_string(index.Posts().size()) + "},\"posts\":[";
    bool ok = true;
    pugi::xml_document document;
    std::string post;
    for (size_t k = 0; k < index.Posts().size() && ok; ++k) {
        const std::string_view postText = index.PostText(index.Posts()[k]);
        // load_buffer parses a copy, so the index's text stays unchanged. It also drops the
        // previous post's tree, so no node may be kept from one round to the next.
        if (!document.load_buffer(postText.data(), postText.size())) {
            std::fprintf(stderr, "Can't parse post %zu of %s\n", k, xmlBackup.c_str());
            return false;
        }
        pugi::xml_node element = document.child("post");
        if (folder) {
            post.clear();
            AppendPost(post, element, blogName, true);
            ok = WriteFile(out + "/json/" + element.attribute("id").value() + ".json", post);
        } else {
            // The comma depends on k and not on an empty buffer, since the buffer is also empty
            // right after a chunk was written.
            if (k > 0)
                buffer += ',';
            AppendPost(buffer, element, blogName, false);
            // Writing out whenever a post takes the buffer past 1 MiB keeps the whole response
            // from piling up in memory.
            if (buffer.size() > (size_t{1} << 20)) {
                ok = std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
                buffer.clear();
            }
        }
    }
    if (!folder) {
        buffer += "],\"total_posts\":" + std::to_string(index.Posts().size()) + "}}\n";
        // Writes what has gathered since the last chunk together with the closing brackets; the
        // fclose below runs even if a write failed.
        ok = ok && std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
        ok = std::fclose(file) == 0 && ok;
    }
    if (!ok)
        std::fprintf(stderr, "Can't write %s: %s\n", out.c_str(), std::strerror(errno));
    return ok;
}

} // namespace qlbench
