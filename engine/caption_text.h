#pragma once

#include <string>
#include <string_view>

namespace ql {

// A caption as a template shows it: one line of plain text. Backups hold captions as HTML, so
// its tags are dropped (a block's tag, such as <p> or <br>, leaves a blank in its place), its
// character references are read (an unknown name stays as written, a reference to no character
// becomes U+FFFD), and every run of blanks and line ends becomes one space, with none at either end.
std::string CaptionAsText(std::string_view html);

// The same up to the caption's first line: the first block tag after some text ends it.
std::string CaptionFirstLine(std::string_view html);

} // namespace ql
