/*
 * Runs XPath queries from a node: the text overloads compile a temporary XmlQuery on every call
 * and forward to the XmlQuery overloads, so a repeated query is cheaper with a kept XmlQuery.
 */
#include "services/xml/xml_node.h"

namespace ql {
XmlNodeList XmlNode::SelectNodes(std::string_view xpath) const {
    return SelectNodes(XmlQuery(xpath));
}

XmlNodeList XmlNode::SelectNodes(const XmlQuery& query) const {
    XmlNodeList list;
    query.SelectAll(node_, list.Raw());
    return list;
}

XmlNode XmlNode::SelectSingleNode(std::string_view xpath) const {
    return SelectSingleNode(XmlQuery(xpath));
}

XmlNode XmlNode::SelectSingleNode(const XmlQuery& query) const {
    return XmlNode(query.SelectFirst(node_));
}

} // namespace ql
