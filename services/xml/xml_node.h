#pragma once

#include "services/xml/xml_query.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace ql {

class XmlNodeList;

// A light-weight handle to an element, attribute or other node of a parsed XML text.
// An empty handle stands for "no node": queries on it select nothing.
class XmlNode {
  public:
    XmlNode() = default;
    explicit XmlNode(const pugi::xpath_node& node) : node_(node) {}

    bool IsNull() const { return !node_; }
    explicit operator bool() const { return static_cast<bool>(node_); }

    XmlNodeList SelectNodes(std::string_view xpath) const;
    XmlNodeList SelectNodes(const XmlQuery& query) const;
    XmlNode SelectSingleNode(std::string_view xpath) const;
    XmlNode SelectSingleNode(const XmlQuery& query) const;

    const pugi::xpath_node& Raw() const { return node_; }

  private:
    pugi::xpath_node node_;
};

// An ordered snapshot of the nodes a query selected.
class XmlNodeList {
  public:
    XmlNodeList() = default;
    explicit XmlNodeList(std::vector<pugi::xpath_node> nodes) : nodes_(std::move(nodes)) {}

    int32_t Length() const { return static_cast<int32_t>(nodes_.size()); }
    // 0-based; an index out of range gives an empty node.
    XmlNode Item(int32_t index) const {
        return index >= 0 && index < Length() ? XmlNode(nodes_[static_cast<size_t>(index)]) : XmlNode();
    }

    std::vector<pugi::xpath_node>& Raw() { return nodes_; }

  private:
    std::vector<pugi::xpath_node> nodes_;
};

} // namespace ql
