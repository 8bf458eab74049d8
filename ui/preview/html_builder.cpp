/*
 * Writes HTML into one string and keeps beside it a stack of the closing tags still owed. Opening
 * an element appends its start tag and pushes its closing tag, Close pops down to the matching
 * element, and Finish pops what remains. An opening or closing call that returns false has written
 * nothing, so the caller can still show the tag as text.
 */
#include "ui/preview/html_builder.h"

#include "ui/preview/html_text.h"

#include <algorithm>

namespace ql::preview {

void HtmlBuilder::Text(std::string_view text) {
    AppendEscaped(out_, text);
}

bool HtmlBuilder::Push(Element element, std::string_view openTag, std::string closeTag) {
    if (open_.size() >= kMaxDepth)
        return false;
    out_ += openTag;
    open_.push_back({element, std::move(closeTag)});
    return true;
}

bool HtmlBuilder::OpenLink(std::string_view url) {
    // The span takes a stack entry like a link does, so the closing tag of a refused link still
    // has its own element to close.
    if (!IsWebAddress(url))
        return Push(Element::NoLink, "<span>", "</span>");
    if (open_.size() >= kMaxDepth)
        return false;
    out_ += "<a href=\"";
    AppendEscaped(out_, url);
    out_ += "\">";
    open_.push_back({Element::Link, "</a>"});
    return true;
}

bool HtmlBuilder::Open(Element element) {
    switch (element) {
    case Element::Bold:
        return Push(element, "<b>", "</b>");
    case Element::Italic:
        return Push(element, "<i>", "</i>");
    case Element::Underline:
        return Push(element, "<u>", "</u>");
    case Element::Strike:
        return Push(element, "<s>", "</s>");
    case Element::Division:
        return OpenDivision({});
    case Element::Cut:
        return OpenCut({});
    case Element::Link:
    case Element::NoLink:
        return OpenLink({});
    }
    return false;
}

bool HtmlBuilder::OpenDivision(std::string_view align) {
    if (align == "left" || align == "center" || align == "right")
        return Push(Element::Division, "<div align=\"" + std::string(align) + "\">", "</div>");
    return Push(Element::Division, "<div>", "</div>");
}

bool HtmlBuilder::OpenCut(std::string_view label) {
    if (open_.size() >= kMaxDepth)
        return false;
    out_ += "<div style=\"margin-left: 16px\"><p><i>";
    AppendEscaped(out_, label.empty() ? std::string_view("Read more") : label);
    // The label's paragraph ends here, so only the outer division is owed a closing tag.
    out_ += " &#9662;</i></p>";
    open_.push_back({Element::Cut, "</div>"});
    return true;
}

bool HtmlBuilder::Close(Element element) {
    const auto matches = [element](const Open_& open) {
        return open.element == element || (element == Element::Link && open.element == Element::NoLink);
    };
    const auto found = std::find_if(open_.rbegin(), open_.rend(), matches);
    if (found == open_.rend())
        return false;
    // The number of elements below the match. With Bold, Link, Italic open, closing Link gives 2 -
    // 1 = 1: "</i></a>" is written and Bold stays open.
    const size_t keep = size_t(open_.rend() - found) - 1;
    while (open_.size() > keep) {
        out_ += open_.back().closeTag;
        open_.pop_back();
    }
    return true;
}

void HtmlBuilder::Image(std::string_view url, std::string_view fallback) {
    if (!IsWebAddress(url)) {
        Text(fallback);
        return;
    }
    out_ += "<img src=\"";
    AppendEscaped(out_, url);
    out_ += "\">";
}

std::string HtmlBuilder::Finish() {
    while (!open_.empty()) {
        out_ += open_.back().closeTag;
        open_.pop_back();
    }
    // The string is moved out, so the builder is not to be written to after this.
    return std::move(out_);
}

} // namespace ql::preview
