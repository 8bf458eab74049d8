#pragma once

#include <string>
#include <string_view>

namespace ql::preview {

// A post in BB code as HTML for the rendered view: [URL=address]text[/URL], [URL]address[/URL],
// [IMG]address[/IMG], [MORE] and [MORE=label] cuts, [b] [i] [u] [s] (any case), the
// <div align="left"> that the left-aligned methods write around a post, and line ends. Every
// other character is text, escaped: nothing in a caption can become markup. An address that
// is not http or https is shown as text, never as a link or a picture.
std::string BbCodeToHtml(std::string_view post);

} // namespace ql::preview
