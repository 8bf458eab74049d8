#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql::http_internal {

// The usual phrase for a status ("Not Found" for 404), from the standard's list; "" for one
// without a standard phrase.
std::string_view StandardReasonPhrase(int32_t status);

// An answer with an error status in our words: "The server answered HTTP 404 Not Found.", or
// the bare number for a status without a standard phrase. The server's own phrase is never
// used, so it cannot put its wording into a message.
std::string DescribeHttpStatus(int32_t status);

// A proxy's refusal of the tunnel (CONNECT) to an https host, by its status: "The proxy asks for
// a valid user name and password (HTTP 407).", "The proxy refused the connection (HTTP 403).".
std::string DescribeProxyStatus(int32_t status);

} // namespace ql::http_internal
