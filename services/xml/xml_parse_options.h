#pragma once

#include <pugixml.hpp>

namespace ql {

// How every XML text the engine reads is parsed: character data, CDATA and entity references
// are all it reads; comments, processing instructions and the declaration are skipped. An
// element's leading character data is kept in the element itself rather than in a child node of
// its own: that is most elements of a backup, and it saves a node (64 bytes) for each. Text of
// blanks only is kept too, as every text node counts in a node's text value ("<b>cat</b> <i>dog</i>"
// reads "cat dog", a caption of three blanks is not empty).
inline constexpr unsigned kXmlParseOptions =
    pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_ws_pcdata;

} // namespace ql
