#include "services/xml/xml_document.h"

#include "services/files/atomic_file.h"
#include "services/xml/xml_parse_options.h"
#include "services/xml/xml_text_check.h"

#include <algorithm>
#include <new>
#include <string_view>

namespace ql {
namespace {

constexpr unsigned kParseOptions = kXmlParseOptions;
// Line ends stay as they were too (no parse_eol), so a file with CR LF is written back with them.
constexpr unsigned kLayoutParseOptions = (kParseOptions & ~pugi::parse_eol) | pugi::parse_declaration |
                                         pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi |
                                         pugi::parse_ws_pcdata;

// All character data below node, in document order. The walk is iterative: a document may be
// nested deeper than any call stack.
void AppendDescendantText(const pugi::xml_node& node, std::string& out) {
    out += node.value(); // character data embedded in the element, which comes before its children
    pugi::xml_node current = node.first_child();
    while (current) {
        pugi::xml_node_type type = current.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            out += current.value();
        } else if (type == pugi::node_element) {
            out += current.value();
            if (current.first_child()) {
                current = current.first_child();
                continue;
            }
        }
        while (current != node && !current.next_sibling())
            current = current.parent();
        if (current == node)
            break;
        current = current.next_sibling();
    }
}

// Streams the saved document into an atomic file.
class AtomicFileWriter : public pugi::xml_writer {
  public:
    explicit AtomicFileWriter(AtomicFile& file) : file_(file) {}
    void write(const void* data, size_t size) override {
        if (written_)
            written_ = file_.Write(static_cast<const char*>(data), size);
    }
    // The first failure; pugixml's writer interface has no way to return it.
    const Status& Written() const { return written_; }

  private:
    AtomicFile& file_;
    Status written_;
};

} // namespace

XmlParseError MakeParseError(std::string reason, int64_t line, int64_t column) {
    XmlParseError error{std::move(reason), line, column};
    if (line > 0)
        error.Reason += " at line " + std::to_string(line) + ", column " + std::to_string(column);
    error.Reason += ".";
    return error;
}

std::string DescribeParseStatus(const pugi::xml_parse_result& result, const std::string& path) {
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

bool ParseStatusHasPlace(pugi::xml_parse_status status) {
    return status != pugi::status_file_not_found && status != pugi::status_io_error &&
           status != pugi::status_out_of_memory && status != pugi::status_internal_error;
}

XmlLoadResult XmlDocument::Fail(std::string reason, int64_t line, int64_t column) {
    document_.reset();
    source_.Release();
    return MakeParseError(std::move(reason), line, column);
}

XmlLoadResult XmlDocument::Load(const std::string& path) {
    document_.reset();
    source_.Release();
    XmlSourceFault sourceFault;
    if (!source_.Read(path, sourceFault))
        return Fail(sourceFault.reason, sourceFault.line, sourceFault.column);
    XmlTextFault textFault;
    bool wellFormed = false;
    // The check builds tables as it goes; running out of memory is this load's failure, told in
    // our words, and Load promises not to throw.
    try {
        wellFormed = CheckXmlText(source_.Text(), textFault);
    } catch (const std::bad_alloc&) {
        return Fail("Not enough memory to load " + path, 0, 0);
    }
    if (!wellFormed) {
        int64_t line = 0;
        int64_t column = 0;
        LocateInText(source_.Text(), textFault.offset, line, column);
        return Fail(textFault.reason, line, column);
    }
    pugi::xml_parse_result result =
        document_.load_buffer_inplace(source_.Data(), source_.Size(),
                                      keepLayout_ ? kLayoutParseOptions : kParseOptions, pugi::encoding_utf8);
    if (result)
        return {};
    int64_t line = 0;
    int64_t column = 0;
    if (ParseStatusHasPlace(result.status)) {
        // The parse has rewritten the text in place: the place is found in a fresh reading.
        XmlSource fresh;
        XmlSourceFault ignored;
        source_.Release();
        if (fresh.Read(path, ignored))
            LocateInText(fresh.Text(), static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)), line,
                         column);
    }
    return Fail(DescribeParseStatus(result, path), line, column);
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

Status XmlDocument::Save(const std::string& path) const {
    AtomicFile file(path);
    if (Status opened = file.Open(); !opened)
        return opened;
    AtomicFileWriter writer(file);
    if (keepLayout_) {
        // The text was read into UTF-8 whatever its encoding, and is written as UTF-8: a
        // declaration that names another encoding would make the copy unreadable.
        pugi::xml_node declaration = document_.first_child();
        pugi::xml_attribute encoding = declaration.type() == pugi::node_declaration
                                           ? declaration.attribute("encoding")
                                           : pugi::xml_attribute();
        if (encoding)
            encoding.set_value("UTF-8");
        // A file that had no declaration does not get one.
        const unsigned noDeclaration =
            declaration.type() == pugi::node_declaration ? 0 : pugi::format_no_declaration;
        document_.save(writer, "", pugi::format_raw | noDeclaration, pugi::encoding_utf8);
    } else {
        document_.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    }
    if (!writer.Written())
        return writer.Written();
    return file.Commit();
}

} // namespace ql
