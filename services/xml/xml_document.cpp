#include "xml_document.h"

#include "../files/atomic_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace ql {
namespace {

// Character data, CDATA and entity references are all the engine reads; comments,
// processing instructions and the declaration are skipped. An element's leading character
// data is kept in the element itself rather than in a child node of its own: that is most
// elements of a backup, and it saves a node (64 bytes) for each.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_embed_pcdata;

// Line and column (1-based, column in characters) of a byte offset in the file.
void LocateOffset(const std::string& path, ptrdiff_t offset, XmlParseError& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in || offset < 0)
        return;
    int64_t line = 1;
    int64_t column = 1;
    char buffer[65536];
    ptrdiff_t remaining = offset;
    while (remaining > 0 && in) {
        in.read(buffer, static_cast<std::streamsize>(std::min<ptrdiff_t>(remaining, sizeof buffer)));
        std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        for (std::streamsize i = 0; i < got; ++i) {
            unsigned char c = static_cast<unsigned char>(buffer[i]);
            if (c == '\n') {
                ++line;
                column = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++column; // count characters, not UTF-8 continuation bytes
            }
        }
        remaining -= got;
    }
    error.Line = line;
    error.Column = column;
}

std::string DescribeStatus(const pugi::xml_parse_result& result, const std::string& path) {
    switch (result.status) {
    case pugi::status_file_not_found:
        return "File not found: " + path;
    case pugi::status_io_error:
        return "Can't read file: " + path;
    case pugi::status_out_of_memory:
        return "Not enough memory to load " + path;
    case pugi::status_no_document_element:
        return "The document has no root element";
    default:
        return result.description();
    }
}

bool HasPlaceInText(pugi::xml_parse_status status) {
    return status != pugi::status_file_not_found && status != pugi::status_io_error &&
           status != pugi::status_out_of_memory && status != pugi::status_internal_error;
}

void AppendDescendantText(const pugi::xml_node& node, std::string& out) {
    out += node.value(); // character data embedded in the element, which comes before its children
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        pugi::xml_node_type type = child.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata)
            out += child.value();
        else if (type == pugi::node_element)
            AppendDescendantText(child, out);
    }
}

// Streams the saved document into an atomic file.
class AtomicFileWriter : public pugi::xml_writer {
  public:
    explicit AtomicFileWriter(AtomicFile& file) : file_(file) {}
    void write(const void* data, size_t size) override {
        ok_ = ok_ && file_.Write(static_cast<const char*>(data), size);
    }
    bool Ok() const { return ok_; }

  private:
    AtomicFile& file_;
    bool ok_ = true;
};

} // namespace

bool XmlDocument::Load(const std::string& path, bool async) {
    parseError_ = {};
    document_.reset();
    if (async) {
        parseError_.Reason = "Asynchronous loading is not supported";
        return false;
    }
    // A folder opens like a file on Linux, and its size can read as the largest file offset:
    // pugixml would ask for that much memory before finding out it can't read it.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        parseError_.Reason = path + " is a folder, not a file.";
        return false;
    }
    pugi::xml_parse_result result = document_.load_file(path.c_str(), kParseOptions, pugi::encoding_auto);
    if (result)
        return true;
    parseError_.Reason = DescribeStatus(result, path);
    if (HasPlaceInText(result.status)) {
        LocateOffset(path, result.offset, parseError_);
        parseError_.Reason +=
            " at line " + std::to_string(parseError_.Line) + ", column " + std::to_string(parseError_.Column);
    }
    parseError_.Reason += ".";
    document_.reset();
    return false;
}

XmlNode XmlDocument::DocumentElement() const {
    pugi::xml_node root = document_.document_element();
    return root ? XmlNode(pugi::xpath_node(root)) : XmlNode();
}

std::string XmlDocument::NodeText(const XmlNode& node) {
    std::string text;
    AppendNodeText(node, text);
    return text;
}

void XmlDocument::AppendNodeText(const XmlNode& node, std::string& out) {
    const pugi::xpath_node& raw = node.Raw();
    if (!raw)
        return;
    if (raw.attribute()) {
        out += raw.attribute().value();
        return;
    }
    pugi::xml_node element = raw.node();
    switch (element.type()) {
    case pugi::node_element:
    case pugi::node_document: {
        // The usual shape, an element holding only its own character data, needs no walk.
        if (!element.first_child())
            out += element.value();
        else
            AppendDescendantText(element, out);
        return;
    }
    default:
        out += element.value();
        return;
    }
}

std::string_view XmlDocument::NodeTextView(const XmlNode& node, std::string& scratch) {
    const pugi::xpath_node& raw = node.Raw();
    if (!raw)
        return {};
    if (raw.attribute())
        return raw.attribute().value();
    pugi::xml_node element = raw.node();
    if (element.type() == pugi::node_element && !element.first_child())
        return element.value();
    scratch.clear();
    AppendNodeText(node, scratch);
    return scratch;
}

bool XmlDocument::Save(const std::string& path, std::string& error) const {
    AtomicFile file(path);
    if (!file.Open(error))
        return false;
    AtomicFileWriter writer(file);
    document_.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    if (!writer.Ok()) {
        error = file.LastError();
        return false;
    }
    return file.Commit(error);
}

} // namespace ql
