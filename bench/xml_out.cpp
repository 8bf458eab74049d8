/*
 * Collects XML text in a memory buffer and hands it to the FILE in large blocks. Elements and
 * attributes put their markup straight into the buffer and send their text through the escaping
 * step, which also checks whether a block is full. A failed write is remembered, so later flushes
 * report it too.
 */
#include "bench/xml_out.h"

namespace qlbench {

XmlOut& XmlOut::Escaped(std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&':
            buffer_ += "&amp;";
            break;
        case '<':
            buffer_ += "&lt;";
            break;
        case '>':
            buffer_ += "&gt;";
            break;
        case '"':
            buffer_ += "&quot;";
            break;
        case '\'':
            buffer_ += "&apos;";
            break;
        default:
            buffer_ += c;
        }
    }
    MaybeFlush();
    return *this;
}

// Only the text is escaped; the name goes out as given and must already be a valid XML name.
XmlOut& XmlOut::Element(std::string_view name, std::string_view text) {
    buffer_ += '<';
    buffer_ += name;
    buffer_ += '>';
    Escaped(text);
    buffer_ += "</";
    buffer_ += name;
    buffer_ += '>';
    return *this;
}

XmlOut& XmlOut::Attribute(std::string_view name, std::string_view value) {
    buffer_ += ' ';
    buffer_ += name;
    buffer_ += "=\"";
    Escaped(value);
    buffer_ += '"';
    return *this;
}

bool XmlOut::Flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        ok_ = false;
    // Cleared even after a failed write, so the buffer does not keep growing on a full disk; the
    // lost text is not retried.
    buffer_.clear();
    return ok_;
}

} // namespace qlbench
