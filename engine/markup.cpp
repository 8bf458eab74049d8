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

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsLetterOrDigit(char c) {
    return IsLetter(c) || IsDigit(c);
}

// Whether text holds a character reference at at ("&amp;", "&#8217;", "&#x2019;"), in the
// lengths Markdown reads as one.
bool IsCharacterReference(std::string_view text, size_t at) {
    size_t k = at + 1;
    size_t maxLength = 31;
    bool (*accepts)(char) = IsLetterOrDigit;
    if (k < text.size() && text[k] == '#') {
        ++k;
        const bool hex = k < text.size() && (text[k] == 'x' || text[k] == 'X');
        k += hex ? 1 : 0;
        maxLength = hex ? 6 : 7;
        accepts = hex ? IsHexDigit : IsDigit;
    } else if (k >= text.size() || !IsLetter(text[k])) {
        return false;
    }
    const size_t start = k;
    while (k < text.size() && k - start < maxLength && accepts(text[k]))
        ++k;
    return k > start && k < text.size() && text[k] == ';';
}

// The characters that open or close inline markup anywhere in a line: CommonMark's emphasis,
// code, links, images, raw HTML and escapes, the original Markdown's { } and #, and the common
// extensions' tables, strikethrough, superscript and maths.
bool IsMarkdownInlineMarkup(char c) {
    switch (c) {
    case '\\':
    case '`':
    case '*':
    case '_':
    case '{':
    case '}':
    case '[':
    case ']':
    case '(':
    case ')':
    case '<':
    case '>':
    case '#':
    case '!':
    case '|':
    case '~':
    case '^':
    case '$':
        return true;
    default:
        return false;
    }
}

// Whether a byte cannot stand in a Markdown link destination as it is.
bool NeedsPercentEncoding(unsigned char c) {
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '\\':
    case '"':
    case '`':
        return true;
    default:
        return c <= 0x20 || c == 0x7F;
    }
}

void AppendPercentEncoded(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

// An absolute address's scheme ("https:"): what a Markdown autolink must start with.
bool HasAutolinkScheme(std::string_view url) {
    if (url.empty() || !IsLetter(url[0]))
        return false;
    size_t k = 1;
    while (k < url.size() && k <= 32 &&
           (IsLetterOrDigit(url[k]) || url[k] == '+' || url[k] == '.' || url[k] == '-'))
        ++k;
    return k >= 2 && k <= 32 && k < url.size() && url[k] == ':';
}

} // namespace

void AppendMarkdownText(std::string& out, std::string_view text) {
    // Where the text starts a line, a leading + - = or the dot after leading digits ("1.")
    // would start a list, a rule or a heading underline, also after the blanks (up to three)
    // that Markdown lets a line start with.
    size_t first = 0;
    while (first < text.size() && first < 3 && text[first] == ' ')
        ++first;
    size_t digits = first;
    while (digits < text.size() && IsDigit(text[digits]))
        ++digits;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += ' '; // a line end inside a link's text could start a block
        } else if (c == '&' && IsCharacterReference(text, i)) {
            const size_t end = text.find(';', i);
            out.append(text.substr(i, end + 1 - i));
            i = end;
        } else if (c == '&') {
            out += "\\&";
        } else if (IsMarkdownInlineMarkup(c) || (i == first && (c == '+' || c == '-' || c == '=')) ||
                   (i == digits && digits > first && c == '.')) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
}

void AppendMarkdownAddress(std::string& out, std::string_view url) {
    for (size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (NeedsPercentEncoding(c))
            AppendPercentEncoded(out, c);
        else if (c == '&' && IsCharacterReference(url, i))
            out += "&amp;";
        else
            out += static_cast<char>(c);
    }
}

void AppendEscapedAddress(const MarkupFormat& markup, std::string& out, std::string_view url) {
    int32_t format = markup.postFormat;
    if (format == Markdown) {
        AppendMarkdownAddress(out, url);
        return;
    }
    bool bbCode = format == BBCode;
    if (!bbCode && !IsHtmlFamily(format)) {
        out += url;
        return;
    }
    // One vectorised search per character: a real address holds none of them.
    size_t first = std::string_view::npos;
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

namespace {

// [text](destination); without a text the address shows itself, as text.
void AppendMarkdownLink(std::string& out, std::string_view url, std::string_view text) {
    out += '[';
    if (text.empty()) {
        std::string destination;
        AppendMarkdownAddress(destination, url);
        AppendMarkdownText(out, destination);
        out += "](";
        out += destination;
    } else {
        out += text;
        out += "](";
        AppendMarkdownAddress(out, url);
    }
    out += ')';
}

} // namespace

void AppendLink(const MarkupFormat& format, std::string& out, std::string_view url, std::string_view text) {
    if (format.postFormat == Markdown)
        return AppendMarkdownLink(out, url, text);
    const LinkPieces* pieces = LinkPiecesFor(format.postFormat);
    if (!pieces)
        return;
    out.reserve(out.size() + pieces->open.size() + pieces->middle.size() + pieces->close.size() +
                2 * url.size() + text.size() + 32);
    out += pieces->open;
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

void AppendImage(const MarkupFormat& format, std::string& out, std::string_view url,
                 std::string_view altText) {
    if (format.postFormat == Markdown) {
        out += "![";
        AppendMarkdownText(out, altText);
        out += "](";
        AppendMarkdownAddress(out, url);
        out += ')';
        return;
    }
    const ImagePieces* pieces = ImagePiecesFor(format.postFormat);
    if (!pieces)
        return;
    out += pieces->open;
    AppendEscapedAddress(format, out, url);
    out += pieces->close;
}

std::string FormatImage(const MarkupFormat& format, std::string_view url, std::string_view altText) {
    std::string image;
    AppendImage(format, image, url, altText);
    return image;
}

void AppendText(const MarkupFormat& format, std::string& out, std::string_view text) {
    if (format.postFormat == Markdown)
        AppendMarkdownText(out, text);
    else
        out += text;
}

std::string FormatText(const MarkupFormat& format, std::string_view text) {
    std::string formatted;
    AppendText(format, formatted, text);
    return formatted;
}

void AppendBareAddress(const MarkupFormat& format, std::string& out, std::string_view url) {
    if (format.postFormat != Markdown)
        return AppendEscapedAddress(format, out, url);
    std::string address;
    AppendMarkdownAddress(address, url);
    if (HasAutolinkScheme(address)) {
        out.append("<").append(address).append(">");
        return;
    }
    // Not absolute: as an autolink it would be read as an HTML tag, so it is shown as text.
    AppendMarkdownText(out, address);
}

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
            out.append(html ? "<DIV>" : "<div>")
                .append(line.empty() ? std::string_view("&nbsp;") : line)
                .append(html ? "</DIV>" : "</div>")
                .append("\r\n");
            return;
        default:
            return;
        }
    }
    case Markdown:
        // Two spaces before the line end are the hard line break of the original Markdown,
        // and so of every Markdown since (CommonMark's backslash form and an HTML <br> are not
        // read by all of them); an empty line is a paragraph break.
        if (!line.empty())
            out.append(line).append("  ");
        out.append("\r\n");
        return;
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
    std::string_view title = label == kOmittedLabel ? format.defaultMoreLabel : label;
    switch (format.postFormat) {
    case BBCode:
        return title.empty() ? Wrapping{"[MORE]", "[/MORE]"}
                             : Wrapping{Join("[MORE=", title, "]"), "[/MORE]"};
    case HtmlMarkup:
    case XhtmlMarkup:
        return {};
    case LiveJournal:
        // The label is an attribute value, so it gets the same treatment as an address.
        return title.empty()
                   ? Wrapping{"<lj-cut>", "</lj-cut>"}
                   : Wrapping{Join("<lj-cut text=\"", EscapeAddress(format, title), "\">"), "</lj-cut>"};
    case Markdown:
        return {}; // Markdown has no cut: the content stands as it is
    default:
        return {{}, {}, false};
    }
}

Wrapping LeftAlignedWrapping(const MarkupFormat& format) {
    switch (format.postFormat) {
    case BBCode:
    case LiveJournal:
        return {"<div align=\"left\">", "</div>"};
    case HtmlMarkup:
    case XhtmlMarkup:
    case Markdown: // nor an aligned block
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
