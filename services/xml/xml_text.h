#pragma once

#include "services/xml/xml_node.h"

#include <string>
#include <string_view>

namespace ql {

// The text of a node: an attribute's value, an element's character data (all of its
// descendants' text joined), or "" for no node.
std::string NodeText(const XmlNode& node);
// The same, appended to out; the walk uses it to avoid a string per read.
void AppendNodeText(const XmlNode& node, std::string& out);
// The same without a copy where the text lies in the document as one piece (an attribute, an
// element holding only character data); otherwise it is gathered in scratch. The view lasts as
// long as the document and scratch stay unchanged.
std::string_view NodeTextView(const XmlNode& node, std::string& scratch);

} // namespace ql
