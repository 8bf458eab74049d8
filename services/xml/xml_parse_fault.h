#pragma once

#include "services/support/result.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>

namespace ql {

// The error for a fault in an XML text: the reason, and " at line L, column C" where it has a
// place (line > 0), then a full stop.
Error MakeParseError(std::string reason, int64_t line, int64_t column);
// pugixml's refusal in words; a file that could not be read is named.
std::string DescribeParseStatus(const pugi::xml_parse_result& result, const std::string& path);
// Whether pugixml's refusal has a place in the text.
bool ParseStatusHasPlace(pugi::xml_parse_status status);

} // namespace ql
