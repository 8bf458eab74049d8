#pragma once

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// A compiled XPath 1.0 query, made once and evaluated many times.
// The simple location paths that the walk runs for every post (a child by name, a child by
// name with one attribute test, an attribute, ".", and chains of those) are evaluated by
// direct child iteration; anything else goes to the general XPath engine.
class XmlQuery {
  public:
    explicit XmlQuery(std::string_view text);
    ~XmlQuery();
    XmlQuery(XmlQuery&&) noexcept;
    XmlQuery& operator=(XmlQuery&&) noexcept;

    const std::string& Text() const { return text_; }
    // False when the text is not a valid XPath expression; such a query selects nothing.
    bool IsValid() const;
    bool UsesFastPath() const { return fast_; }

    // All matching nodes in document order.
    void SelectAll(const pugi::xpath_node& context, std::vector<pugi::xpath_node>& out) const;
    // The first matching node in document order, or an empty node.
    pugi::xpath_node SelectFirst(const pugi::xpath_node& context) const;

  private:
    struct Step {
        bool self = false;         // "."
        std::string name;          // element name of a child step
        std::string testAttribute; // [@testAttribute='testValue'] when not empty
        std::string testValue;
    };

    bool ParseSimplePath(std::string_view text);
    // Whether a child found by the step's name is an element passing the step's attribute test.
    bool StepMatches(const Step& step, const pugi::xml_node& node) const;
    template <typename Visit> bool Walk(const pugi::xml_node& node, size_t stepIndex, Visit& visit) const;
    pugi::xml_node StartNode(const pugi::xpath_node& context) const;

    std::string text_;
    bool fast_ = false;
    bool absolute_ = false;
    std::vector<Step> steps_;
    std::string finalAttribute_; // trailing "@name" when not empty
    std::unique_ptr<pugi::xpath_query> general_;
};

} // namespace ql
