#include "xml_node.h"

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

bool XmlNode::Remove() {
    if (!node_)
        return false;
    bool removed = false;
    if (node_.attribute())
        removed = node_.parent().remove_attribute(node_.attribute());
    else
        removed = node_.node().parent().remove_child(node_.node());
    if (removed)
        node_ = pugi::xpath_node();
    return removed;
}

} // namespace ql
