#pragma once

#include <support/result.h>

#include <string>

namespace ql {

// A host name as it goes into a request: one with letters outside ASCII ("bücher.example") in
// its IDNA ASCII form ("xn--bcher-kva.example"), any other unchanged. An error for a name that
// has no such form.
Result<std::string> HostNameToAscii(const std::string& utf8Host);

} // namespace ql
