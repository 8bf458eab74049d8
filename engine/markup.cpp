/*
 * Writes links, images, line breaks and wrappings in the markup that postFormat selects. The
 * Append functions add to the caller's string, so a long post grows in one buffer, and the Format
 * functions call them on an empty string. Addresses go through AppendEscapedAddress, which keeps
 * them from ending the surrounding markup early. The wrappers first work out a Wrapping for the
 * format, then either join it around a text or insert it into the text in place.
 */
#include "engine/markup.h"

#include <algorithm>

namespace ql {
namespace {

using namespace post_format;

// The fixed pieces around a link's address and text, and around an image's address.
struct LinkPieces {
    std::string_view open, middle, close;
};
struct ImagePieces {
    std::string_view open, close;
};

// Null stands for a format outside the four known ones, and AppendLink then writes nothing. The
// pieces are static, so the pointer stays valid after the return.
const LinkPieces* LinkPiecesFor(int32_t format) {
    static constexpr LinkPieces kBBCode{"[URL=", "]", "[/URL]"};
    static constexpr LinkPieces kHtml{"<A HREF=\"", "\">", "</A>"};
    static constexpr LinkPieces kXhtml{"<a href=\"", "\">", "</a>"};
    switch (format) {
    case BBCode:
        return &kBBCode;
    case HtmlMarkup:
        return &kHtml;
    case XhtmlMarkup:
    case LiveJournal:
        return &kXhtml;
    default:
        return nullptr;
    }
}

// XHTML and LiveJournal share their link pieces but not these: XHTML closes the tag itself,
// LiveJournal adds a zero border.
const ImagePieces* ImagePiecesFor(int32_t format) {
    static constexpr ImagePieces kBBCode{"[IMG]", "[/IMG]"};
    static constexpr ImagePieces kHtml{"<IMG SRC=\"", "\">"};
    static constexpr ImagePieces kXhtml{"<img src=\"", "\" />"};
    static constexpr ImagePieces kLiveJournal{"<img src=\"", "\" border=\"0\">"};
    switch (format) {
    case BBCode:
        return &kBBCode;
    case HtmlMarkup:
        return &kHtml;
    case XhtmlMarkup:
        return &kXhtml;
    case LiveJournal:
        return &kLiveJournal;
    default:
        return nullptr;
    }
}

bool IsHtmlFamily(int32_t format) {
    return format == HtmlMarkup || format == XhtmlMarkup || format == LiveJournal;
}

// Picks the characters that could end the address in each markup: square brackets in BBCode, the
// double quote and angle brackets in the HTML formats. The search string in AppendEscapedAddress
// must list the same ones, or a character missing there could go out unescaped.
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

std::string Join(std::string_view a, std::string_view b, std::string_view c) {
    std::string joined;
    joined.reserve(a.size() + b.size() + c.size());
    joined.append(a).append(b).append(c);
    return joined;
}

} // namespace

// Brackets become percent codes in BBCode, so a[1] comes out as a%5B1%5D, while the HTML formats
// get entities. An unknown format gets the address unchanged, unlike AppendLink and AppendImage,
// which write nothing.
void AppendEscapedAddress(const MarkupFormat& markup, std::string& out, std::string_view url) {
    int32_t format = markup.postFormat;
    bool bbCode = format == BBCode;
    if (!bbCode && !IsHtmlFamily(format)) {
        out += url;
        return;
    }
    // One vectorised search per character: a real address holds none of them.
    size_t first = std::string_view::npos;
    // npos is the largest size_t, so a character that is not found never wins the minimum. For
    // a[1] the finds give 1 and 3, first becomes 1, and only the text from there on is checked
    // character by character.
    for (char c : std::string_view(bbCode ? "[]" : "\"<>"))
        first = std::min(first, url.find(c));
    if (first == std::string_view::npos) {
        out += url;
        return;
    }
    out += url.substr(0, first);
    for (char c : url.substr(first)) {
        if (NeedsEscaping(c, bbCode))
            out += Escaped(c);
        else
            out += c;
    }
}

std::string EscapeAddress(const MarkupFormat& format, std::string_view url) {
    std::string escaped;
    AppendEscapedAddress(format, escaped, url);
    return escaped;
}

// Only the address is escaped; text goes out as given, so it may hold markup of its own.
void AppendLink(const MarkupFormat& format, std::string& out, std::string_view url, std::string_view text) {
    const LinkPieces* pieces = LinkPiecesFor(format.postFormat);
    if (!pieces)
        return;
    // The address counts twice because it is written again when there is no text.
    out.reserve(out.size() + pieces->open.size() + pieces->middle.size() + pieces->close.size() +
                2 * url.size() + text.size() + 32);
    out += pieces->open;
    // Kept as an offset, since out may move to a new buffer while it grows. The escaped address
    // can then be copied from out instead of being escaped again.
    size_t addressStart = out.size();
    AppendEscapedAddress(format, out, url);
    size_t addressLength = out.size() - addressStart;
    out += pieces->middle;
    if (text.empty())
        out.append(out, addressStart, addressLength); // a link without a text shows its address
    else
        out += text;
    out += pieces->close;
}

std::string FormatLink(const MarkupFormat& format, std::string_view url, std::string_view text) {
    std::string link;
    AppendLink(format, link, url, text);
    return link;
}

void AppendImage(const MarkupFormat& format, std::string& out, std::string_view url) {
    const ImagePieces* pieces = ImagePiecesFor(format.postFormat);
    if (!pieces)
        return;
    out += pieces->open;
    AppendEscapedAddress(format, out, url);
    out += pieces->close;
}

std::string FormatImage(const MarkupFormat& format, std::string_view url) {
    std::string image;
    AppendImage(format, image, url);
    return image;
}

// BBCode and LiveJournal end a line with a plain CRLF and ignore lineBreaks, which only the two
// HTML formats read. An unknown format or line break kind drops the line altogether.
void AppendLineBreak(const MarkupFormat& format, std::string& out, std::string_view line) {
    switch (format.postFormat) {
    case BBCode:
    case LiveJournal:
        out.append(line).append("\r\n");
        return;
    case HtmlMarkup:
    case XhtmlMarkup: {
        bool html = format.postFormat == HtmlMarkup;
        switch (format.lineBreaks) {
        case line_breaks::BR:
            out.append(line).append(html ? "<BR>" : "<br />").append("\r\n");
            return;
        case line_breaks::P:
            if (line.empty())
                return; // spacing lines vanish between paragraphs
            out.append(html ? "<P>" : "<p>").append(line).append(html ? "</P>" : "</p>").append("\r\n");
            return;
        case line_breaks::DIV:
            // An empty div has no height in a browser, so a spacing line holds a non-breaking
            // space to stay visible.
            out.append(html ? "<DIV>" : "<div>")
                .append(line.empty() ? std::string_view("&nbsp;") : line)
                .append(html ? "</DIV>" : "</div>")
                .append("\r\n");
            return;
        default:
            return;
        }
    }
    default:
        return;
    }
}

std::string FormatLineBreak(const MarkupFormat& format, std::string_view line) {
    std::string formatted;
    AppendLineBreak(format, formatted, line);
    return formatted;
}

namespace {

// What goes before and after a wrapped text; no pieces at all for a format out of range.
struct Wrapping {
    std::string before;
    std::string after;
    // Tells a format that needs no pieces, whose text passes through unchanged, from an unknown
    // one, whose text is dropped.
    bool valid = true;
};

Wrapping MoreCutWrapping(const MarkupFormat& format, std::string_view label) {
    // Only the omitted label is replaced by the default from the settings. If the title chosen
    // here is empty, the cut is written without a label.
    std::string_view title = label == kOmittedLabel ? format.defaultMoreLabel : label;
    switch (format.postFormat) {
    case BBCode:
        return title.empty() ? Wrapping{"[MORE]", "[/MORE]"}
                             : Wrapping{Join("[MORE=", title, "]"), "[/MORE]"};
    case HtmlMarkup:
    case XhtmlMarkup:
        // Both pieces are empty but valid stays true, so the HTML formats keep their text without
        // a cut.
        return {};
    case LiveJournal:
        // The label is an attribute value, so it gets the same treatment as an address.
        return title.empty()
                   ? Wrapping{"<lj-cut>", "</lj-cut>"}
                   : Wrapping{Join("<lj-cut text=\"", EscapeAddress(format, title), "\">"), "</lj-cut>"};
    default:
        return {{}, {}, false};
    }
}

// BBCode gets an HTML div here too, while the HTML formats are left unwrapped.
Wrapping LeftAlignedWrapping(const MarkupFormat& format) {
    switch (format.postFormat) {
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
    // Clearing the text matches Wrapped, which returns an empty string for the same case.
    if (!wrapping.valid) {
        text.clear();
        return;
    }
    // Room for both pieces is made at once, so the text is moved to a new buffer at most once. The
    // insert still shifts the whole text by the length of before.
    text.reserve(text.size() + wrapping.before.size() + wrapping.after.size());
    text.insert(0, wrapping.before);
    text += wrapping.after;
}

} // namespace

std::string FormatMoreCut(const MarkupFormat& format, std::string_view content) {
    return FormatMoreCut(format, kOmittedLabel, content);
}

std::string FormatMoreCut(const MarkupFormat& format, std::string_view label, std::string_view content) {
    return Wrapped(MoreCutWrapping(format, label), content);
}

// Takes no label, so the cut carries the default one. To put the cut inside an aligned block, call
// this before WrapLeftAligned, as each call wraps all the text so far.
void WrapInMoreCut(const MarkupFormat& format, std::string& text) {
    WrapInPlace(MoreCutWrapping(format, kOmittedLabel), text);
}

std::string FormatLeftAligned(const MarkupFormat& format, std::string_view block) {
    return Wrapped(LeftAlignedWrapping(format), block);
}

void WrapLeftAligned(const MarkupFormat& format, std::string& text) {
    WrapInPlace(LeftAlignedWrapping(format), text);
}

} // namespace ql
