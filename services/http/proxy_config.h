#pragma once

#include <cstdint>
#include <string>

namespace ql {

// How requests reach the web: through the system's proxy (the http_proxy / no_proxy
// environment, the default), directly, or through one proxy given by hand.
struct ProxyConfig {
    enum class Mode { System, None, Manual };
    enum class Kind { Http, Socks5 };

    Mode mode = Mode::System;
    Kind kind = Kind::Http; // Manual only
    std::string host;       // Manual only
    int32_t port = 8080;    // Manual only
    std::string user;       // Manual only; "" when the proxy needs no login
    std::string password;   // Manual only; never stored in the settings file
    // Manual only: a user is stored but no keyring told the password. The request then sends
    // no login rather than an empty password.
    bool passwordUnknown = false;

    bool operator==(const ProxyConfig&) const = default;
};

} // namespace ql
