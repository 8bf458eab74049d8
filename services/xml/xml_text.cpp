#include "services/xml/xml_text.h"

namespace ql {
namespace {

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

} // namespace

std::string NodeText(const XmlNode& node) {
    std::string text;
    AppendNodeText(node, text);
    return text;
}

void AppendNodeText(const XmlNode& node, std::string& out) {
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

std::string_view NodeTextView(const XmlNode& node, std::string& scratch) {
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

} // namespace ql
