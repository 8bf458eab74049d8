/*
 * Runs each input through both preview converters and scans the HTML they return with a small
 * strict parser, aborting the process on the first output it rejects. The scan walks the text once
 * from left to right and keeps a stack of the closing tags still owed, so nesting is checked as it
 * goes. Whatever is not recognised is rejected.
 */
#include "tests/fuzz/convert_one_markup.h"

#include "ui/preview/bbcode_to_html.h"
#include "ui/preview/html_text.h"
#include "ui/preview/live_journal_to_html.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ql::fuzz {
namespace {

// Callers keep at below text.size(), since substr throws beyond the end. Near the end substr comes
// out shorter than the prefix, so a cut-off tag simply does not match.
bool StartsWith(std::string_view text, size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

// The quoted value at text[at] == '"', written as the builder escapes it; npos when it is not.
size_t QuotedValueEnd(std::string_view text, size_t at) {
    if (at >= text.size() || text[at] != '"')
        return std::string_view::npos;
    const size_t end = text.find('"', at + 1);
    if (end == std::string_view::npos)
        return end;
    const std::string_view value = text.substr(at + 1, end - at - 1);
    if (value.find_first_of("<>'") != std::string_view::npos)
        return std::string_view::npos;
    return end;
}

} // namespace

bool IsSafePreviewHtml(std::string_view html) {
    // The fixed tags the builder writes; links and pictures are checked for their address.
    static constexpr std::string_view kOpening[] = {"<b>",
                                                    "<i>",
                                                    "<u>",
                                                    "<s>",
                                                    "<span>",
                                                    "<div>",
                                                    "<div align=\"left\">",
                                                    "<div align=\"center\">",
                                                    "<div align=\"right\">",
                                                    "<br>",
                                                    "<div style=\"margin-left: 16px\"><p><i>"};
    // Holds the exact closing tags owed, innermost last. The entry "cut-label" is a marker that
    // equals no closing tag: it stands for the "</i></p>" pair.
    std::vector<std::string> open;
    for (size_t at = 0; at < html.size();) {
        const char c = html[at];
        if (c == '&') {
            if (!preview::StartsCharacterReference(html, at))
                return false;
            // Only the '&' is stepped over; the rest of the reference then passes as ordinary
            // text.
            ++at;
            continue;
        }
        if (c == '>' || c == '"' || c == '\'')
            return false; // text writes these escaped
        if (c != '<') {
            ++at;
            continue;
        }
        if (StartsWith(html, at, "</")) {
            // A cut's label ends its own two elements in one piece.
            if (!open.empty() && open.back() == "cut-label") {
                if (!StartsWith(html, at, "</i></p>"))
                    return false;
                open.pop_back();
                at += 8;
                continue;
            }
            const size_t end = html.find('>', at);
            if (end == std::string_view::npos || open.empty())
                return false;
            const std::string_view tag = html.substr(at, end + 1 - at);
            // Only the innermost element may close: in "<b><i></b>" the top is "</i>" when "</b>"
            // arrives, so the HTML is rejected.
            if (open.back() != tag)
                return false;
            open.pop_back();
            at = end + 1;
            continue;
        }
        bool fixed = false;
        for (const std::string_view tag : kOpening) {
            if (!StartsWith(html, at, tag))
                continue;
            fixed = true;
            at += tag.size();
            if (tag == "<br>")
                break;
            if (tag.starts_with("<div style")) {
                // The label ends before the block around it, so its marker goes on top and
                // "</div>" waits below for the cut's end.
                open.push_back("</div>");
                open.push_back("cut-label");
                break;
            }
            // For "<div align="left">" the first space is at 4, so substr(1, 3) gives "div" and
            // "</div>" is owed.
            const std::string_view name = tag.substr(1, tag.find_first_of(" >") - 1);
            open.push_back("</" + std::string(name) + ">");
            break;
        }
        if (fixed) {
            // A cut's label is text up to the end of its elements.
            if (!open.empty() && open.back() == "cut-label") {
                const size_t labelEnd = html.find("</i></p>", at);
                if (labelEnd == std::string_view::npos)
                    return false;
                // The position does not move here: the main loop reads the label again and checks
                // its '&' and apostrophes.
                for (size_t k = at; k < labelEnd; ++k)
                    if (html[k] == '<' || html[k] == '>' || html[k] == '"')
                        return false;
            }
            continue;
        }
        const bool link = StartsWith(html, at, "<a href=");
        const bool picture = StartsWith(html, at, "<img src=");
        if (!link && !picture)
            return false;
        // The lengths of "<a href=" and "<img src=", which put valueAt on the opening quote.
        const size_t valueAt = at + (link ? 8 : 9);
        const size_t valueEnd = QuotedValueEnd(html, valueAt);
        // The '>' must follow the closing quote directly, which leaves no room for a second
        // attribute.
        if (valueEnd == std::string_view::npos || valueEnd + 1 >= html.size() || html[valueEnd + 1] != '>')
            return false;
        // The address is judged in its decoded form, not as it was escaped for the attribute.
        const std::string value =
            preview::DecodeBasicEntities(html.substr(valueAt + 1, valueEnd - valueAt - 1));
        if (!preview::IsWebAddress(value))
            return false;
        // A picture has no closing tag, so only a link is owed one.
        if (link)
            open.push_back("</a>");
        // Steps over the closing quote and the '>'.
        at = valueEnd + 2;
    }
    // Anything still owed at the end is an unclosed element; empty HTML passes.
    return open.empty();
}

void ConvertMarkupInput(const uint8_t* data, size_t size) {
    const std::string_view post(reinterpret_cast<const char*>(data), size);
    for (const auto convert : {&preview::BbCodeToHtml, &preview::LiveJournalToHtml}) {
        const std::string html = convert(post);
        if (!IsSafePreviewHtml(html)) {
            std::fprintf(stderr, "unsafe preview HTML from %s: %s\n",
                         convert == &preview::BbCodeToHtml ? "BB code" : "Live Journal", html.c_str());
            std::abort();
        }
    }
}

} // namespace ql::fuzz
