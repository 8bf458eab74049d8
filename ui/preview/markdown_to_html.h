#pragma once

#include <string>
#include <string_view>

namespace ql::preview {

// A Markdown post as HTML, for the rendered view only: CommonMark read by cmark, with its raw
// HTML left out and links and pictures of scripting addresses (javascript: and the like) made
// empty, so a post's text can never bring markup of its own into the view.
std::string MarkdownToHtml(std::string_view markdown);

} // namespace ql::preview
