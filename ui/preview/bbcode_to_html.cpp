#include "ui/preview/bbcode_to_html.h"

#include "ui/preview/html_builder.h"
#include "ui/preview/html_text.h"

namespace ql::preview {
namespace {

using Element = HtmlBuilder::Element;

size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
    for (size_t at = text.find('[', from); at != std::string_view::npos; at = text.find('[', at + 1))
        if (StartsWithNoCase(text.substr(at), needle))
            return at;
    return std::string_view::npos;
}

struct SimpleTag {
    std::string_view text;
    Element element;
    bool closing;
};

constexpr SimpleTag kSimpleTags[] = {
    {"[b]", Element::Bold, false},   {"[/b]", Element::Bold, true},      {"[i]", Element::Italic, false},
    {"[/i]", Element::Italic, true}, {"[u]", Element::Underline, false}, {"[/u]", Element::Underline, true},
    {"[s]", Element::Strike, false}, {"[/s]", Element::Strike, true},    {"[/url]", Element::Link, true},
    {"[/more]", Element::Cut, true},
};

// The next place of a closing text at or after a point, remembered. The converter only moves on,
// so a place found stays the next one until it is passed, and a text found nowhere after a point
// is nowhere after any later one: a post of many unclosed tags is searched once, not once a tag.
class NextFinder {
  public:
    // A tag's closer starts with "[" (found without regard to case); anything else is found as
    // it is.
    size_t Find(std::string_view post, std::string_view text, size_t from) {
        if (none_ && from >= searchedFrom_)
            return std::string_view::npos;
        if (found_ != std::string_view::npos && found_ >= from && from >= searchedFrom_)
            return found_;
        found_ = text.front() == '[' ? FindNoCase(post, text, from) : post.find(text, from);
        searchedFrom_ = from;
        none_ = found_ == std::string_view::npos;
        return found_;
    }

  private:
    size_t found_ = std::string_view::npos;
    size_t searchedFrom_ = 0;
    bool none_ = false;
};

class Converter {
  public:
    explicit Converter(std::string_view post) : post_(post) {}

    std::string Run() {
        while (at_ < post_.size()) {
            const char c = post_[at_];
            if (c == '[' && Tag())
                continue;
            if (c == '<' && Division())
                continue;
            if (c == '\r' || c == '\n') {
                at_ += c == '\r' && at_ + 1 < post_.size() && post_[at_ + 1] == '\n' ? 2 : 1;
                html_.LineBreak();
                continue;
            }
            // Plain text up to the next character that may start something.
            const size_t end = post_.find_first_of("[<\r\n", at_ + 1);
            const size_t stop = end == std::string_view::npos ? post_.size() : end;
            html_.Text(post_.substr(at_, stop - at_));
            at_ = stop;
        }
        return html_.Finish();
    }

  private:
    std::string_view Rest() const { return post_.substr(at_); }

    // A tag at at_: written and stepped over; false when it is none of ours (it is then text).
    bool Tag() {
        const std::string_view rest = Rest();
        for (const SimpleTag& tag : kSimpleTags) {
            if (!StartsWithNoCase(rest, tag.text))
                continue;
            if (!(tag.closing ? html_.Close(tag.element) : html_.Open(tag.element)))
                return false;
            at_ += tag.text.size();
            return true;
        }
        if (StartsWithNoCase(rest, "[url=") || StartsWithNoCase(rest, "[more=")) {
            const bool link = StartsWithNoCase(rest, "[url=");
            const size_t valueStart = at_ + (link ? 5 : 6);
            const size_t close = bracket_.Find(post_, "]", valueStart);
            if (close == std::string_view::npos)
                return false;
            const std::string_view value = post_.substr(valueStart, close - valueStart);
            if (!(link ? html_.OpenLink(value) : html_.OpenCut(value)))
                return false;
            at_ = close + 1;
            return true;
        }
        if (StartsWithNoCase(rest, "[more]")) {
            if (!html_.OpenCut({}))
                return false;
            at_ += 6;
            return true;
        }
        if (StartsWithNoCase(rest, "[url]"))
            return Enclosed("[url]", "[/url]", urlClose_, true);
        if (StartsWithNoCase(rest, "[img]"))
            return Enclosed("[img]", "[/img]", imgClose_, false);
        return false;
    }

    // [URL]address[/URL] or [IMG]address[/IMG].
    bool Enclosed(std::string_view open, std::string_view close, NextFinder& finder, bool link) {
        const size_t valueStart = at_ + open.size();
        const size_t end = finder.Find(post_, close, valueStart);
        if (end == std::string_view::npos)
            return false;
        const std::string_view address = post_.substr(valueStart, end - valueStart);
        if (link) {
            if (!html_.OpenLink(address))
                return false;
            html_.Text(address);
            html_.Close(Element::Link);
        } else {
            html_.Image(address, post_.substr(at_, end + close.size() - at_));
        }
        at_ = end + close.size();
        return true;
    }

    // The division the left-aligned methods write around the post.
    bool Division() {
        constexpr std::string_view kOpen = "<div align=\"left\">";
        constexpr std::string_view kClose = "</div>";
        if (StartsWithNoCase(Rest(), kOpen) && html_.OpenDivision("left")) {
            at_ += kOpen.size();
            return true;
        }
        if (StartsWithNoCase(Rest(), kClose) && html_.Close(Element::Division)) {
            at_ += kClose.size();
            return true;
        }
        return false;
    }

    std::string_view post_;
    size_t at_ = 0;
    HtmlBuilder html_;
    NextFinder bracket_;
    NextFinder urlClose_;
    NextFinder imgClose_;
};

} // namespace

std::string BbCodeToHtml(std::string_view post) {
    return Converter(post).Run();
}

} // namespace ql::preview
