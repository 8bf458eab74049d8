#include "engine/templates/template_escaping.h"

#include "engine/markup.h"

#include "services/support/text_ops.h"

namespace ql {
namespace {

// U+2060 WORD JOINER: invisible, and it keeps the bracket and the word after it on one line.
constexpr std::string_view kWordJoiner = "\xE2\x81\xA0";

// What an address may keep as it is in Markdown: the unreserved characters and the reserved
// ones that neither end a link's destination nor start markup in its shown text.
bool KeptInMarkdownAddress(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    static constexpr std::string_view kKept = "-._~:/?#@!$&+,;=%";
    return c < 0x80 && kKept.find(static_cast<char>(c)) != std::string_view::npos;
}

void AppendPercentEncoded(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a link to the address could do more than open a page: it names a scheme other than
// http or https (javascript:, data:, vbscript: ...). Browsers skip blanks and controls before
// the scheme and tabs and line ends within it, so the scheme is read as they read it.
bool RunsSomething(std::string_view address) {
    std::string scheme;
    bool started = false;
    for (char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t' || c == '\n' || c == '\r' || (!started && byte <= 0x20))
            continue;
        started = true;
        if (c == ':')
            return scheme != "http" && scheme != "https";
        const bool schemeCharacter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            (!scheme.empty() && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!schemeCharacter)
            return false; // a relative address, or a path before any colon
        scheme += LowerAscii(c);
    }
    return false;
}

} // namespace

void AppendTemplateText(TemplateMarkup markup, std::string& out, std::string_view text) {
    switch (markup) {
    case TemplateMarkup::Html:
        AppendHtmlEscaped(out, text);
        return;
    case TemplateMarkup::BBCode:
        for (char c : text) {
            out += c;
            if (c == '[')
                out += kWordJoiner;
        }
        return;
    case TemplateMarkup::Markdown:
        AppendMarkdownText(out, text);
        return;
    case TemplateMarkup::Plain:
        out += text;
        return;
    }
}

void AppendTemplateAddress(TemplateMarkup markup, std::string& out, std::string_view address) {
    if (markup != TemplateMarkup::Plain && RunsSomething(address))
        return;
    switch (markup) {
    case TemplateMarkup::Html:
        AppendHtmlEscaped(out, address);
        return;
    case TemplateMarkup::BBCode:
        AppendEscapedAddress(MarkupFormat{post_format::BBCode, line_breaks::BR, {}}, out, address);
        return;
    case TemplateMarkup::Markdown:
        for (char c : address) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '&')
                out += "&amp;"; // Markdown reads references in addresses: "&#106;" could spell a scheme
            else if (KeptInMarkdownAddress(byte))
                out += c;
            else
                AppendPercentEncoded(out, byte);
        }
        return;
    case TemplateMarkup::Plain:
        out += address;
        return;
    }
}

} // namespace ql
