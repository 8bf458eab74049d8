#include "engine/templates/template_escaping.h"

namespace ql {
namespace {

// U+2060 WORD JOINER: invisible, and it keeps the bracket and the word after it on one line.
constexpr std::string_view kWordJoiner = "\xE2\x81\xA0";

void AppendHtmlEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
}

bool IsMarkdownSpecial(char c) {
    static constexpr std::string_view kSpecial = "\\`*_{}[]()<>#+-.!|~&";
    return kSpecial.find(c) != std::string_view::npos;
}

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
        for (char c : text) {
            if (IsMarkdownSpecial(c))
                out += '\\';
            out += c;
        }
        return;
    case TemplateMarkup::Plain:
        out += text;
        return;
    }
}

void AppendTemplateAddress(TemplateMarkup markup, std::string& out, std::string_view address) {
    switch (markup) {
    case TemplateMarkup::Html:
        AppendHtmlEscaped(out, address);
        return;
    case TemplateMarkup::BBCode:
        for (char c : address) {
            if (c == '[')
                out += "%5B";
            else if (c == ']')
                out += "%5D";
            else
                out += c;
        }
        return;
    case TemplateMarkup::Markdown:
        for (char c : address) {
            const auto byte = static_cast<unsigned char>(c);
            if (KeptInMarkdownAddress(byte))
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
