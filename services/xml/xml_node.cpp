#include "services/xml/xml_node.h"

namespace ql {
namespace {

// Takes a node and everything below it out of its parent. pugixml frees a removed subtree by
// recursion on its depth, which a hostile file nested deep enough would overflow; taking the
// subtree apart from its deepest nodes up first keeps every removal one level deep.
bool RemoveSubtree(pugi::xml_node node) {
    pugi::xml_node parent = node.parent();
    if (!parent)
        return false;
    pugi::xml_node current = node;
    for (;;) {
        while (pugi::xml_node last = current.last_child())
            current = last;
        if (current == node)
            break;
        pugi::xml_node above = current.parent();
        above.remove_child(current);
        current = above;
    }
    return parent.remove_child(node);
}

} // namespace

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
        removed = RemoveSubtree(node_.node());
    if (removed)
        node_ = pugi::xpath_node();
    return removed;
}

} // namespace ql
