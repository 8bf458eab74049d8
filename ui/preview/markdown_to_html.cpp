#include "ui/preview/markdown_to_html.h"

#include <cmark.h>

#include <cstdlib>
#include <memory>

namespace ql::preview {

std::string MarkdownToHtml(std::string_view markdown) {
    // cmark's default options are its safe ones: raw HTML becomes a comment, unsafe links empty.
    // (Qt's own Markdown reader drops a picture without alt text and the link around a picture,
    // which is how every gallery of this program is written.)
    const std::unique_ptr<char, decltype(&std::free)> html(
        cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT), &std::free);
    return html ? std::string(html.get()) : std::string();
}

} // namespace ql::preview
