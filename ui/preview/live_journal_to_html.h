#pragma once

#include <string>
#include <string_view>

namespace ql::preview {

// A post in Live Journal markup as HTML for the rendered view. Only these tags are taken, with
// only these attributes: <a href>, <img src>, <lj-cut> and <lj-cut text>, <div align>, <b> <i>
// <u> <s> <strong> <em>, <br>; an address that is not http or https gives no link or picture.
// Every other tag, and every character that is not part of a taken tag, is text, escaped;
// a complete character reference (&amp; &eacute; &#233;) is kept as it is. Line ends break lines.
std::string LiveJournalToHtml(std::string_view post);

} // namespace ql::preview
