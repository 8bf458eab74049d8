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

// The one spelling of a host that rules about hosts compare, so that no other spelling of the
// same host slips past them: brackets around an IPv6 address removed, an international name in
// its IDNA ASCII form (which also maps full-width digits and ideographic full stops), letters
// in lower case, the final dot (the root of the name) removed, and an IPv4 address given in any
// numeric form a resolver takes ("0x7f.1", "2130706433", "012.0.0.1") in dotted decimal. A
// name that has no IDNA form keeps its other letters as they are.
std::string CanonicalHostName(std::string_view host);

} // namespace ql
