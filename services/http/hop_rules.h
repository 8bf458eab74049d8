#pragma once

#include "services/http/proxy_config.h"

#include <sys/socket.h>

#include <string>

namespace ql::http_internal {

// Whether an address belongs to this computer or a private network: loopback, private
// (10/8, 172.16/12, 192.168/16, the carrier range 100.64/10), link-local, unique-local
// (fc00::/7), site-local, unspecified, and IPv4 addresses mapped into IPv6. A server on the
// web must not be able to steer the program to such an address by a redirect.
bool IsLocalAddress(const sockaddr* address);

// The same for an address given as text (an IPv4 or IPv6 literal, brackets allowed), and for
// "localhost" and names under ".localhost"; false for any other name. The host is judged in its
// canonical form (host_name.h), so "10.0.0.1.", "0x0a.1" and "LocalHost." are local too.
bool IsLocalHostText(const std::string& host);

// The proxy a request for url goes through: "" for none. Manual and None are what they say;
// the system proxy follows libcurl's environment rules (http_proxy for http, https_proxy or
// HTTPS_PROXY for https, then all_proxy or ALL_PROXY; no_proxy or NO_PROXY lists the hosts,
// domains and IPv4 ranges that go direct, "*" all of them).
std::string ProxyFor(const ProxyConfig& proxy, const std::string& url);

} // namespace ql::http_internal
