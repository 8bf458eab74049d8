#include "markup.h"

#include "generation_settings.h"

#include <algorithm>

namespace ql {
namespace {

using namespace post_format;

std::string Join(std::string_view a, std::string_view b, std::string_view c) {
    std::string joined;
    joined.reserve(a.size() + b.size() + c.size());
    joined.append(a).append(b).append(c);
    return joined;
}

std::string Join(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
                 std::string_view e) {
    std::string joined;
    joined.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
    joined.append(a).append(b).append(c).append(d).append(e);
    return joined;
}

bool IsHtmlFamily(int32_t format) { return format == HtmlMarkup || format == XhtmlMarkup || format == LiveJournal; }

bool NeedsEscaping(char c, bool bbCode) {
    return bbCode ? (c == '[' || c == ']') : (c == '"' || c == '<' || c == '>');
}

// The escape of a character that NeedsEscaping.
const char* Escaped(char c) {
    switch (c) {
    case '[':
        return "%5B";
    case ']':
        return "%5D";
    case '"':
        return "&quot;";
    case '<':
        return "&lt;";
    default:
        return "&gt;";
    }
}

} // namespace

std::string EscapeAddress(std::string_view url) {
    int32_t format = Settings().PostFormat;
    bool bbCode = format == BBCode;
    if (!bbCode && !IsHtmlFamily(format))
        return std::string(url);
    // One vectorised search per character: a real address holds none of them.
    size_t first = std::string_view::npos;
    for (char c : std::string_view(bbCode ? "[]" : "\"<>"))
        first = std::min(first, url.find(c));
    if (first == std::string_view::npos)
        return std::string(url);
    std::string escaped(url.substr(0, first));
    escaped.reserve(url.size() + 16);
    for (char c : url.substr(first)) {
        if (NeedsEscaping(c, bbCode))
            escaped += Escaped(c);
        else
            escaped += c;
    }
    return escaped;
}

std::string FormatLink(std::string_view url, std::string_view text) {
    std::string address = EscapeAddress(url);
    std::string_view shown = text.empty() ? std::string_view(address) : text;
    switch (Settings().PostFormat) {
    case BBCode:
        return Join("[URL=", address, "]", shown, "[/URL]");
    case HtmlMarkup:
        return Join("<A HREF=\"", address, "\">", shown, "</A>");
    case XhtmlMarkup:
    case LiveJournal:
        return Join("<a href=\"", address, "\">", shown, "</a>");
    default:
        return {};
    }
}

std::string FormatImage(std::string_view url) {
    std::string address = EscapeAddress(url);
    switch (Settings().PostFormat) {
    case BBCode:
        return Join("[IMG]", address, "[/IMG]");
    case HtmlMarkup:
        return Join("<IMG SRC=\"", address, "\">");
    case XhtmlMarkup:
        return Join("<img src=\"", address, "\" />");
    case LiveJournal:
        return Join("<img src=\"", address, "\" border=\"0\">");
    default:
        return {};
    }
}

namespace {

// What goes before and after a wrapped text; no pieces at all for a format out of range.
struct Wrapping {
    std::string before;
    std::string after;
    bool valid = true;
};

Wrapping MoreCutWrapping(std::string_view label) {
    const GenerationSettings& settings = Settings();
    std::string_view title = label == kOmittedLabel ? std::string_view(settings.DefaultMoreLabel) : label;
    switch (settings.PostFormat) {
    case BBCode:
        return title.empty() ? Wrapping{"[MORE]", "[/MORE]"} : Wrapping{Join("[MORE=", title, "]"), "[/MORE]"};
    case HtmlMarkup:
    case XhtmlMarkup:
        return {};
    case LiveJournal:
        // The label is an attribute value, so it gets the same treatment as an address.
        return title.empty() ? Wrapping{"<lj-cut>", "</lj-cut>"}
                             : Wrapping{Join("<lj-cut text=\"", EscapeAddress(title), "\">"), "</lj-cut>"};
    default:
        return {{}, {}, false};
    }
}

Wrapping LeftAlignedWrapping() {
    switch (Settings().PostFormat) {
    case BBCode:
    case LiveJournal:
        return {"<div align=\"left\">", "</div>"};
    case HtmlMarkup:
    case XhtmlMarkup:
        return {};
    default:
        return {{}, {}, false};
    }
}

std::string Wrapped(const Wrapping& wrapping, std::string_view text) {
    return wrapping.valid ? Join(wrapping.before, text, wrapping.after) : std::string();
}

// Wraps a text where it lies: a generated post can be hundreds of megabytes.
void WrapInPlace(const Wrapping& wrapping, std::string& text) {
    if (!wrapping.valid) {
        text.clear();
        return;
    }
    text.reserve(text.size() + wrapping.before.size() + wrapping.after.size());
    text.insert(0, wrapping.before);
    text += wrapping.after;
}

} // namespace

std::string FormatMoreCut(std::string_view content) { return FormatMoreCut(kOmittedLabel, content); }

std::string FormatMoreCut(std::string_view label, std::string_view content) {
    return Wrapped(MoreCutWrapping(label), content);
}

void WrapInMoreCut(std::string& text) { WrapInPlace(MoreCutWrapping(kOmittedLabel), text); }

std::string FormatLeftAligned(std::string_view block) { return Wrapped(LeftAlignedWrapping(), block); }

void WrapLeftAligned(std::string& text) { WrapInPlace(LeftAlignedWrapping(), text); }

std::string FormatLineBreak(std::string_view line) {
    const GenerationSettings& settings = Settings();
    switch (settings.PostFormat) {
    case BBCode:
    case LiveJournal:
        return Join(line, "\r\n", {});
    case HtmlMarkup:
    case XhtmlMarkup: {
        bool html = settings.PostFormat == HtmlMarkup;
        switch (settings.LineBreaks) {
        case line_breaks::BR:
            return Join(line, html ? "<BR>" : "<br />", "\r\n");
        case line_breaks::P:
            if (line.empty())
                return {}; // spacing lines vanish between paragraphs
            return Join(html ? "<P>" : "<p>", line, html ? "</P>" : "</p>", "\r\n", {});
        case line_breaks::DIV:
            return Join(html ? "<DIV>" : "<div>", line.empty() ? std::string_view("&nbsp;") : line,
                        html ? "</DIV>" : "</div>", "\r\n", {});
        default:
            return {};
        }
    }
    default:
        return {};
    }
}

} // namespace ql
