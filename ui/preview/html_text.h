#pragma once

#include <string>
#include <string_view>

namespace ql::preview {

// Pieces shared by the converters that turn a post into HTML for the rendered view. Plain C++.

// text with & < > " ' written as entities: inside an element or a quoted attribute it stays text.
void AppendEscaped(std::string& out, std::string_view text);
std::string Escaped(std::string_view text);

// Whether url may become a link or a picture in the view: http:// or https:// (any case), then
// no blank, control character or backslash. Every other address stays text.
bool IsWebAddress(std::string_view url);

// Character references (&amp; &lt; &gt; &quot; &apos; &#NN; &#xNN;) replaced by their characters,
// for an attribute value of the HTML formats; anything else is kept as written.
std::string DecodeBasicEntities(std::string_view text);

// Whether text at position at starts a character reference that is complete and harmless as
// it stands (&name; with letters and digits, &#digits; or &#xhex;): it can be passed on as is.
bool StartsCharacterReference(std::string_view text, size_t at);

// Whether text starts with prefix, ignoring the case of ASCII letters.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

} // namespace ql::preview
