#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql::http_internal {

// The reason phrase of a status line ("HTTP/1.1 404 Not Found\r\n" gives "Not Found"): printable
// ASCII only and at most 80 characters, since it ends up in a message box. "" when the line is
// no status line or has no phrase.
std::string ReasonPhraseOf(std::string_view statusLine);

// The usual phrase for a status ("Not Found" for 404); "" for one without a usual phrase.
std::string_view StandardReasonPhrase(int32_t status);

// An answer with an error status in words: "The server answered HTTP 404 Not Found.". The
// server's own phrase is used where it gave one.
std::string DescribeHttpStatus(int32_t status, const std::string& reasonPhrase);

} // namespace ql::http_internal
