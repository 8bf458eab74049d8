#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ql::preview {

// The HTML of the rendered view, written by the converters of the post formats: text always
// escaped, and only the elements below, each closed in order. A closing tag that matches no
// open element stays text; what is open at the end is closed. Nesting stops at a fixed depth
// (deeper tags stay text), so no post can make the view's layout deep without bound.
class HtmlBuilder {
  public:
    enum class Element { Link, NoLink, Bold, Italic, Underline, Strike, Division, Cut };
    static constexpr size_t kMaxDepth = 64;

    void Text(std::string_view text);
    // A character reference already in its escaped form ("&eacute;").
    void Reference(std::string_view reference) { out_ += reference; }
    void LineBreak() { out_ += "<br>\n"; }

    // A link to url when it is a web address; otherwise its content is shown without a link.
    // False when the nesting is full (nothing was written).
    bool OpenLink(std::string_view url);
    bool Open(Element element);
    // align: "left", "center" or "right"; anything else gives a plain division.
    bool OpenDivision(std::string_view align);
    // A cut: what follows is shown below its label, indented, as the forum shows it opened.
    bool OpenCut(std::string_view label);
    // Closes the innermost open element of this kind and those inside it; false when none is
    // open (Link closes a NoLink too).
    bool Close(Element element);

    // A picture at url when it is a web address; otherwise the text fallback.
    void Image(std::string_view url, std::string_view fallback);

    // The HTML, every element closed.
    std::string Finish();

  private:
    bool Push(Element element, std::string_view openTag, std::string closeTag);

    struct Open_ {
        Element element;
        std::string closeTag;
    };
    std::string out_;
    std::vector<Open_> open_;
};

} // namespace ql::preview
