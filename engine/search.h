#pragma once

#include <xml/xml_document.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ql {

// True when the post's caption or tags (by the SearchWhere setting) hold searchFor,
// compared without regard to case in all of Unicode; counts a match in itemCount.
// An empty searchFor matches every post.
bool PostMatchesSearch(const XmlDocument& document, const XmlNode& post, const std::string& searchFor,
                       int32_t& itemCount);

// Unicode case-insensitive substring test ("КОТ" is found in "кот").
bool ContainsIgnoringCase(std::string_view text, std::string_view searchFor);

} // namespace ql
