/*
 * Turns caption HTML into plain text in one pass from left to right, without building a tree. Tags
 * are dropped, character references decoded, and a run of blanks and block tags shrinks to one
 * space. Both entry points share the pass and differ only in whether it may stop early.
 */
#include "engine/caption_text.h"

#include "services/support/text_ops.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace ql {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the tag (the text between < and >) is one that breaks the text's flow.
bool IsBlockTag(std::string_view tag) {
    if (!tag.empty() && tag.front() == '/')
        tag.remove_prefix(1);
    size_t end = 0;
    // The name ends at a blank or slash, so "/P", "br/" and "p class=x" give "p", "br" and "p".
    while (end < tag.size() && !IsBlank(tag[end]) && tag[end] != '/' && tag[end] != '>')
        ++end;
    std::string name;
    for (char c : tag.substr(0, end))
        name += Lower(c);
    static constexpr std::array<std::string_view, 16> kBlocks = {"br", "p",  "div", "li",        "ul", "ol",
                                                                 "h1", "h2", "h3",  "h4",        "h5", "h6",
                                                                 "tr", "td", "th",  "blockquote"};
    for (std::string_view block : kBlocks)
        if (name == block)
            return true;
    return false;
}

// The character a reference (the text between & and ;) stands for; false when it is none we read.
bool ReferencedCharacter(std::string_view name, char32_t& c) {
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        // Eight digits fit 32 bits in either base (at most FFFFFFFF), so the parse below can't
        // overflow.
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        // Digits must fill the whole name: "#12a" stops at the "a" and is refused.
        if (error != std::errc() || end != digits.data() + digits.size())
            return false;
        c = value;
        return true;
    }
    static constexpr std::array<std::pair<std::string_view, char32_t>, 6> kNamed = {
        {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}}};
    for (const auto& [known, value] : kNamed) {
        if (name == known) {
            c = value;
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

// The caption's text; with firstLine, only up to the first block tag (a paragraph's end, a line
// break...) after some text.
std::string PlainText(std::string_view html, bool firstLine) {
    std::string text;
    text.reserve(html.size());
    bool blankPending = false;
    // A blank is held back until more text comes, so the result neither starts nor ends with one.
    auto put = [&](std::string_view piece) {
        if (blankPending && !text.empty())
            text += ' ';
        blankPending = false;
        text += piece;
    };
    for (size_t at = 0; at < html.size(); ++at) {
        const char c = html[at];
        if (IsBlank(c)) {
            blankPending = true;
        } else if (c == '<') {
            const size_t close = html.find('>', at + 1);
            if (close == std::string_view::npos) {
                put(html.substr(at, 1));
                continue;
            }
            // Inline tags leave no gap: "a<b>b</b>" gives "ab", but "a<br>b" gives "a b". For the
            // first line of "<p>One</p><p>Two</p>", the opening tag passes because text is still
            // empty, and "/p" then returns "One".
            if (IsBlockTag(html.substr(at + 1, close - at - 1))) {
                if (firstLine && !text.empty())
                    return text;
                blankPending = true;
            }
            at = close;
        } else if (c == '&') {
            const size_t semicolon = html.find(';', at + 1);
            char32_t referenced = 0;
            // The longest numeric name accepted has 10 characters ("#x" and eight digits), so the
            // limit of 12 cuts off none. Anything not decoded keeps its "&" as text.
            if (semicolon != std::string_view::npos && semicolon - at <= 12 &&
                ReferencedCharacter(html.substr(at + 1, semicolon - at - 1), referenced)) {
                if (referenced == ' ' || referenced == '\t' || referenced == '\n' || referenced == '\r') {
                    blankPending = true;
                } else {
                    // A reference to no character shows as the replacement character.
                    if (referenced == 0 || (referenced >= 0xD800 && referenced <= 0xDFFF) ||
                        referenced > 0x10FFFF)
                        referenced = 0xFFFD;
                    std::string character;
                    AppendUtf8(character, referenced);
                    put(character);
                }
                // Skipping past the semicolon means decoded text is not scanned again: "&lt;b&gt;"
                // stays the visible text "<b>".
                at = semicolon;
            } else {
                put(html.substr(at, 1));
            }
        } else {
            // Bytes are copied one by one; only ASCII characters are special here, so multi-byte
            // UTF-8 sequences stay whole.
            put(html.substr(at, 1));
        }
    }
    return text;
}

} // namespace

std::string CaptionAsText(std::string_view html) {
    return PlainText(html, false);
}

std::string CaptionFirstLine(std::string_view html) {
    return PlainText(html, true);
}

} // namespace ql
