#pragma once

#include "services/support/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ql {

// The pieces of a read request to the web API, from the texts of the query fields.

// A number as the user typed it: any decimal number, a fraction going to the nearest whole
// number (halves to the even one). An error, with the reason, for anything that is not a
// number or lies outside the 32-bit range.
Result<int32_t> ParseRoundedInt32(std::string_view text);

// UTF-8 text percent-encoded for a query: everything but letters, digits, '-', '.', '_' and '~'.
std::string PercentEncode(std::string_view text);

// "/api/read?filter=text&type=photo&" followed by the tag, start and count pieces that are
// given, without a trailing '?' or '&'.
std::string BuildReadTarget(std::string_view tag, std::optional<int32_t> start, std::optional<int32_t> count);

} // namespace ql
