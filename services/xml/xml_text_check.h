#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ql {

// Where a text stops being well-formed XML, and why.
struct XmlTextFault {
    size_t offset = 0;  // byte offset into the checked text
    std::string reason; // "Reference to undeclared entity &media;"
};

// The checks of XML 1.0 well-formedness that pugixml, a fast non-validating parser, leaves
// out, run over UTF-8 text (without a byte-order mark) before it is parsed: every byte
// sequence is valid UTF-8 and every character one XML allows; character references name such
// characters; entity references name the five predefined entities (entities declared in a
// DTD are not supported); nothing but blanks, comments, processing instructions and a
// document type declaration stands outside the one root element; and an XML declaration
// comes first. The structure itself (tags that match, quotes that close) is pugixml's to
// check. The pass is iterative: no recursion on the document's depth.
// A big text is checked in two parts at once, on two threads, with the same answer.
bool CheckXmlText(std::string_view text, XmlTextFault& fault);

// The same check with the second part starting at split, whatever the text's size: how
// CheckXmlText checks a big text. Any split gives the answer and fault of a one-part check.
bool CheckXmlTextSplitAt(std::string_view text, size_t split, XmlTextFault& fault);

} // namespace ql
