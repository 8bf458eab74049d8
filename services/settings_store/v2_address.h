#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ql {

class SettingsStore;

// The address that API v2 calls go to, from the settings key "API v2 Address".
struct V2Address {
    std::string address; // scheme, host and port: "https://api.tumblr.com", "http://127.0.0.1:8080"
    // Empty when the stored value is used or none is stored; otherwise one line saying that the
    // stored value cannot be used and that the default is, for the caller to show.
    std::string note;
};

// text (blanks around it dropped) as scheme://host[:port] when it is an http or https address
// with a host (a name of letters, digits, '-', '.' and '_', or an IP address; an IPv6 address in
// brackets) and nothing after it but an optional port (1 to 65535) and the path "/". The scheme
// comes in small letters, the port without leading zeros and without the "/". Nothing for
// anything else (a user name, another path, a query, a fragment).
std::optional<std::string> UsableV2Address(std::string_view text);

// The stored address where it is usable, else the default (kDefaultV2Address); a stored empty
// value counts as none.
V2Address ReadV2Address(const SettingsStore& store);

} // namespace ql
