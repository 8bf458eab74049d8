/*
 * Turns Live Journal markup into HTML in one pass over the post. At a "<", ParseTag reads a whole
 * tag without writing anything, and WriteTag then maps it onto HtmlBuilder, which tracks what is
 * open. If either refuses, only the "<" is written as text and reading goes on right after it.
 * Character references are copied unchanged, line ends become breaks, and the rest is escaped.
 */
#include "ui/preview/live_journal_to_html.h"

#include "ui/preview/html_builder.h"
#include "ui/preview/html_text.h"

#include <optional>
#include <utility>
#include <vector>

namespace ql::preview {
namespace {

using Element = HtmlBuilder::Element;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool IsNameChar(char c) {
    // The hyphen is needed for "lj-cut".
    return (Lower(c) >= 'a' && Lower(c) <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One tag as written: its name in lower case, whether it closes, its attributes (names in lower
// case, values with their references decoded), and how many bytes it takes.
struct ParsedTag {
    std::string name;
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes;
    size_t length = 0;

    // The first attribute of that name wins when it is repeated. The pointer refers into this tag
    // and is good only while the tag lives and its attributes are unchanged.
    const std::string* Attribute(std::string_view attributeName) const {
        for (const auto& [key, value] : attributes)
            if (key == attributeName)
                return &value;
        return nullptr;
    }
};

std::string LowerName(std::string_view text) {
    std::string name(text);
    for (char& c : name)
        c = Lower(c);
    return name;
}

// The tag at text[0] == '<', or none when what follows is not a well-formed tag.
std::optional<ParsedTag> ParseTag(std::string_view text) {
    ParsedTag tag;
    size_t i = 1;
    if (i < text.size() && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < text.size() && IsNameChar(text[i]))
        ++i;
    // No name follows, as in "a < b" or "<!--", so the "<" is text.
    if (i == nameStart)
        return std::nullopt;
    tag.name = LowerName(text.substr(nameStart, i - nameStart));
    for (;;) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i >= text.size())
            return std::nullopt;
        if (text[i] == '>') {
            // Counts from the "<" to the ">": 12 for <a href="x">, which is how far the caller
            // steps.
            tag.length = i + 1;
            return tag;
        }
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>') {
            tag.length = i + 2;
            return tag;
        }
        const size_t keyStart = i;
        while (i < text.size() && IsNameChar(text[i]))
            ++i;
        // A stray quote, "<" or lone "/" stands where a name should. Refusing the tag also
        // guarantees that each further round of the loop moves i on.
        if (i == keyStart)
            return std::nullopt;
        std::string key = LowerName(text.substr(keyStart, i - keyStart));
        // Stays empty for an attribute without "=", such as the text in <lj-cut text>.
        std::string value;
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && IsBlank(text[i]))
                ++i;
            if (i >= text.size())
                return std::nullopt;
            if (text[i] == '"' || text[i] == '\'') {
                // Only the same kind of quote ends the value, so a ">" or the other quote may
                // stand inside it.
                const size_t end = text.find(text[i], i + 1);
                if (end == std::string_view::npos)
                    return std::nullopt;
                value = DecodeBasicEntities(text.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                const size_t valueStart = i;
                while (i < text.size() && !IsBlank(text[i]) && text[i] != '>' && text[i] != '"' &&
                       text[i] != '\'' && text[i] != '<')
                    ++i;
                value = DecodeBasicEntities(text.substr(valueStart, i - valueStart));
            }
        }
        tag.attributes.emplace_back(std::move(key), std::move(value));
    }
}

std::optional<Element> SimpleElement(const std::string& name) {
    if (name == "b" || name == "strong")
        return Element::Bold;
    if (name == "i" || name == "em")
        return Element::Italic;
    if (name == "u")
        return Element::Underline;
    if (name == "s")
        return Element::Strike;
    return std::nullopt;
}

// Writes a tag we take; false for one we do not (it is then text).
bool WriteTag(HtmlBuilder& html, const ParsedTag& tag) {
    // The lambda returns a reference, so the empty value for a missing attribute has to outlive
    // the call.
    static const std::string kNone;
    const auto attribute = [&tag](std::string_view name) -> const std::string& {
        const std::string* value = tag.Attribute(name);
        return value ? *value : kNone;
    };
    // LineBreak returns nothing; the comma makes the expression true after it has run. A closing
    // </br> is left as text.
    if (tag.name == "br")
        return !tag.closing && (html.LineBreak(), true);
    if (tag.name == "img") {
        if (tag.closing)
            return false;
        html.Image(attribute("src"), "[picture]");
        return true;
    }
    // A missing href arrives as an empty address, so the content is shown in a span, and </a>
    // closes that as well.
    if (tag.name == "a")
        return tag.closing ? html.Close(Element::Link) : html.OpenLink(attribute("href"));
    if (tag.name == "lj-cut")
        return tag.closing ? html.Close(Element::Cut) : html.OpenCut(attribute("text"));
    // OpenDivision compares exact lower-case words, so "LEFT" has to be lowered first.
    if (tag.name == "div")
        return tag.closing ? html.Close(Element::Division) : html.OpenDivision(LowerName(attribute("align")));
    if (const std::optional<Element> element = SimpleElement(tag.name))
        return tag.closing ? html.Close(*element) : html.Open(*element);
    return false;
}

} // namespace

std::string LiveJournalToHtml(std::string_view post) {
    HtmlBuilder html;
    size_t at = 0;
    while (at < post.size()) {
        const char c = post[at];
        if (c == '<') {
            // A tag is never longer than this: a '<' with an unclosed quote after it is text,
            // without a search through the rest of the post.
            constexpr size_t kLongestTag = 8192;
            if (const std::optional<ParsedTag> tag = ParseTag(post.substr(at, kLongestTag));
                tag && WriteTag(html, *tag)) {
                at += tag->length;
                continue;
            }
            // Just one character is consumed, so in "<<b>" the second "<" still opens bold, and an
            // unknown <table> comes out whole as text over two rounds.
            html.Text("<");
            ++at;
            continue;
        }
        if (c == '&') {
            if (StartsCharacterReference(post, at)) {
                // The check has already found the ";", and a reference holds none before its end,
                // so the first one found is the right one.
                const size_t end = post.find(';', at);
                html.Reference(post.substr(at, end + 1 - at));
                at = end + 1;
            } else {
                html.Text("&");
                ++at;
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            // "\r\n" counts as one line end; taken singly, the two would give two breaks.
            at += c == '\r' && at + 1 < post.size() && post[at + 1] == '\n' ? 2 : 1;
            html.LineBreak();
            continue;
        }
        // The character at this point is known to be plain, so the search starts after it and at
        // least one character is written each round.
        const size_t end = post.find_first_of("<&\r\n", at + 1);
        const size_t stop = end == std::string_view::npos ? post.size() : end;
        html.Text(post.substr(at, stop - at));
        at = stop;
    }
    return html.Finish();
}

} // namespace ql::preview
