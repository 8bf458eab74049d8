#pragma once

#include "services/support/result.h"

#include <string>
#include <string_view>

namespace ql {

// A host name as requests and proxies accept it: only letters, digits, '-', '.' and '_' (the
// ASCII form of an international name); anything else could change what a request line says.
bool IsValidHostName(std::string_view host);

// A host name as it goes into a request: one with letters outside ASCII ("bücher.example") in
// its IDNA ASCII form ("xn--bcher-kva.example"), any other unchanged. An error for a name that
// has no such form.
Result<std::string> HostNameToAscii(const std::string& utf8Host);

} // namespace ql
