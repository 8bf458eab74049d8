/*
 * Evaluates XPath text against pugixml nodes in one of two ways. The constructor compiles the text
 * with pugixml and, if that succeeds, tries to split it into steps_ and finalAttribute_; fast_ is
 * set only when the whole text fits that form. SelectAll and SelectFirst then share one recursive
 * Walk over the steps, differing only in the visitor they pass. Other texts, and contexts that are
 * attributes, go to the compiled query.
 */
#include "services/xml/xml_query.h"

namespace ql {
namespace {

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// ':' is left out, so a prefixed name such as a:b stops after "a" and ParseSimplePath turns the
// path down.
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Reads a plain XML name (no prefix, no wildcard) at pos; empty when there is none.
std::string ReadName(std::string_view text, size_t& pos) {
    size_t start = pos;
    if (pos >= text.size() || !IsNameStart(text[pos]))
        return {};
    while (pos < text.size() && IsNameChar(text[pos]))
        ++pos;
    return std::string(text.substr(start, pos - start));
}

} // namespace

XmlQuery::XmlQuery(std::string_view text) : text_(text) {
    // pugixml reports a query it cannot compile only by throwing.
    try {
        general_ = std::make_unique<pugi::xpath_query>(text_.c_str());
    } catch (const pugi::xpath_exception&) {
        general_.reset();
    }
    // A path turned down halfway can leave steps_ and absolute_ partly filled; they are read only
    // when fast_ is true.
    if (general_)
        fast_ = ParseSimplePath(text_);
}

XmlQuery::~XmlQuery() = default;
XmlQuery::XmlQuery(XmlQuery&&) noexcept = default;
XmlQuery& XmlQuery::operator=(XmlQuery&&) noexcept = default;

bool XmlQuery::IsValid() const {
    return general_ != nullptr;
}

// Splits the text from left to right. For posts/post[@type='photo']/@id it stores a step "posts",
// a step "post" testing type against photo, and finalAttribute_ "id".
bool XmlQuery::ParseSimplePath(std::string_view text) {
    size_t pos = 0;
    if (!text.empty() && text[0] == '/') {
        absolute_ = true;
        pos = 1;
    }
    if (pos >= text.size())
        return false;
    for (;;) {
        // pos is in range on every pass: checked above for the first, and before the slash is
        // skipped for later ones. An attribute has to end the path.
        if (text[pos] == '@') {
            ++pos;
            finalAttribute_ = ReadName(text, pos);
            return !finalAttribute_.empty() && pos == text.size();
        }
        Step step;
        if (text[pos] == '.') {
            ++pos;
            if (pos < text.size() && text[pos] == '.')
                return false; // ".." is left to the general engine
            step.self = true;
        } else {
            step.name = ReadName(text, pos);
            if (step.name.empty())
                return false;
            if (pos < text.size() && text[pos] == '[') {
                ++pos;
                if (pos >= text.size() || text[pos] != '@')
                    return false;
                ++pos;
                step.testAttribute = ReadName(text, pos);
                if (step.testAttribute.empty() || pos >= text.size() || text[pos] != '=')
                    return false;
                ++pos;
                if (pos >= text.size() || (text[pos] != '\'' && text[pos] != '"'))
                    return false;
                char quote = text[pos++];
                // XPath 1.0 literals have no escapes, so the next quote of the same kind ends the
                // value.
                size_t close = text.find(quote, pos);
                if (close == std::string_view::npos)
                    return false;
                step.testValue = std::string(text.substr(pos, close - pos));
                pos = close + 1;
                if (pos >= text.size() || text[pos] != ']')
                    return false;
                ++pos;
            }
        }
        steps_.push_back(std::move(step));
        if (pos == text.size())
            return true;
        // A trailing slash, "//" or any other leftover character leaves the path to the general
        // engine.
        if (text[pos] != '/' || pos + 1 >= text.size() || text[pos + 1] == '/')
            return false;
        ++pos;
    }
}

bool XmlQuery::StepMatches(const Step& step, const pugi::xml_node& node) const {
    if (node.type() != pugi::node_element)
        return false;
    if (step.testAttribute.empty())
        return true;
    pugi::xml_attribute attribute = node.attribute(step.testAttribute.c_str());
    // A missing attribute also reads as an empty value, so its presence is tested too: [@a='']
    // must not match an element without a.
    return attribute && step.testValue == attribute.value();
}

// Visits the matches below node in document order; visit returns false to stop the walk.
template <typename Visit>
bool XmlQuery::Walk(const pugi::xml_node& node, size_t stepIndex, Visit& visit) const {
    if (stepIndex == steps_.size()) {
        if (finalAttribute_.empty())
            return visit(pugi::xpath_node(node));
        pugi::xml_attribute attribute = node.attribute(finalAttribute_.c_str());
        // An element lacking the final attribute is passed over and the walk goes on.
        return !attribute || visit(pugi::xpath_node(attribute, node));
    }
    const Step& step = steps_[stepIndex];
    if (step.self)
        return Walk(node, stepIndex + 1, visit);
    // pugixml's own by-name sibling search compares names inside the library, which is much
    // cheaper than fetching and comparing every child's name from here.
    const char* name = step.name.c_str();
    // Finishing each child's subtree before its next sibling gives document order without sorting;
    // a false from any depth ends every loop above it.
    for (pugi::xml_node child = node.child(name); child; child = child.next_sibling(name)) {
        if (StepMatches(step, child) && !Walk(child, stepIndex + 1, visit))
            return false;
    }
    return true;
}

pugi::xml_node XmlQuery::StartNode(const pugi::xpath_node& context) const {
    // The root is the document node above the top element, so the first step of /tumblr can match
    // that element itself.
    return absolute_ ? context.node().root() : context.node();
}

void XmlQuery::SelectAll(const pugi::xpath_node& context, std::vector<pugi::xpath_node>& out) const {
    out.clear();
    if (!general_ || !context)
        return;
    // node() is empty for an attribute context, which therefore goes to the general engine.
    if (fast_ && context.node()) {
        auto collect = [&out](const pugi::xpath_node& found) {
            out.push_back(found);
            return true;
        };
        Walk(StartNode(context), 0, collect);
        return;
    }
    // pugixml throws for an expression that gives no node-set.
    try {
        pugi::xpath_node_set found = general_->evaluate_node_set(context);
        // The engine's set may come unsorted; sorting keeps the order the same as the walk's.
        found.sort();
        out.assign(found.begin(), found.end());
    } catch (const pugi::xpath_exception&) {
        out.clear(); // not a node-set expression: it selects nothing
    }
}

pugi::xpath_node XmlQuery::SelectFirst(const pugi::xpath_node& context) const {
    if (!general_ || !context)
        return {};
    if (fast_ && context.node()) {
        pugi::xpath_node first;
        auto takeFirst = [&first](const pugi::xpath_node& found) {
            first = found;
            return false;
        };
        Walk(StartNode(context), 0, takeFirst);
        return first;
    }
    // pugixml throws for an expression that gives no node-set.
    try {
        return general_->evaluate_node(context);
    } catch (const pugi::xpath_exception&) {
        return {};
    }
}

} // namespace ql
