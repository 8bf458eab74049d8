#pragma once

#include "engine/templates/post_template.h"

#include <string>
#include <string_view>

namespace ql {

// Placeholder values made safe for the markup a template declares, so that nothing taken from a
// backup can open a tag, a link or an attribute of its own.

// A text (a caption, the tags) that shows as itself:
// - HTML: & < > " ' as entities;
// - BB code: every [ followed by U+2060 WORD JOINER, which no forum reads as part of a tag name,
//   so "[b]" shows as "[b]" and opens nothing (entities such as &#91; would show as typed on the
//   many forums that do not decode them in BB code, and other brackets would show other characters);
// - Markdown: as the Markdown post format writes a text (AppendMarkdownText);
// - plain: as it is.
void AppendTemplateText(TemplateMarkup markup, std::string& out, std::string_view text);

// An address (a picture's, a post's page). In a markup, an address whose scheme is neither http
// nor https (javascript:, data: ...) is left out, written as an empty address, since a link or
// picture there could run code where the post is shown; the rest is escaped:
// - HTML: as a text, so it cannot leave its attribute;
// - BB code: [ and ] as %5B and %5D, as the built-in methods write them;
// - Markdown: percent-encoded where a link's destination or its shown text could end or turn
//   into markup (blanks, brackets, parentheses, quotes, < > \ ` * { } | ^, controls, non-ASCII);
// - plain: as it is.
void AppendTemplateAddress(TemplateMarkup markup, std::string& out, std::string_view address);

} // namespace ql
