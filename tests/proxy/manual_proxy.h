/*
 * Fills in a manual ProxyConfig without checking any value, so tests can also build ones that
 * SaveProxy has to refuse, such as an empty host or port 65536.
 */
#pragma once

#include "services/http/proxy_config.h"

#include <cstdint>
#include <string>
#include <utility>

namespace ql::test {

// A manual proxy configuration, for the tests.
inline ProxyConfig Manual(ProxyConfig::Kind kind, std::string host, int32_t port, std::string user = {},
                          std::string password = {}) {
    ProxyConfig config;
    config.mode = ProxyConfig::Mode::Manual;
    config.kind = kind;
    config.host = std::move(host);
    config.port = port;
    config.user = std::move(user);
    config.password = std::move(password);
    return config;
}

} // namespace ql::test
