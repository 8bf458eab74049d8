/*
 * Loads a backup in three steps, reading, checking the text and parsing it, and reports the first
 * that fails as a parse error.
 */
#include "bench/whole_document.h"

#include "services/xml/xml_parse_fault.h"
#include "services/xml/xml_text_check.h"

#include <algorithm>
#include <new>

namespace ql::bench {

Status WholeDocument::Load(const std::string& path, unsigned parseOptions) {
    // The old tree points into text_, so it has to go before text_ is overwritten.
    document_.reset();
    if (Status read = source_.Read(path); !read)
        return MakeParseError(read.ErrorText(), read.GetError().line, read.GetError().column);
    try {
        if (Status check = CheckAndIndexXmlText(source_.Text()).AsStatus(); !check)
            return MakeParseError(check.ErrorText(), check.GetError().line, check.GetError().column);
    } catch (const std::bad_alloc&) {
        return MakeParseError("Not enough memory to load " + path, 0, 0);
    }
    // Parsing in place changes its buffer, so it works on a copy; LocateInText needs the source
    // text intact to find the line and column.
    text_.assign(source_.Text());
    const pugi::xml_parse_result result =
        document_.load_buffer_inplace(text_.data(), text_.size(), parseOptions, pugi::encoding_utf8);
    if (result)
        return {};
    int64_t line = 0;
    int64_t column = 0;
    // For a failure without a position, line and column stay 0.
    if (ParseStatusHasPlace(result.status))
        LocateInText(source_.Text(), static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)), line,
                     column);
    return MakeParseError(DescribeParseStatus(result, path), line, column);
}

XmlNode WholeDocument::DocumentElement() const {
    const pugi::xml_node root = document_.document_element();
    return root ? XmlNode(pugi::xpath_node(root)) : XmlNode();
}

} // namespace ql::bench
