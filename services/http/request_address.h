#pragma once

#include "services/http/proxy_config.h"

#include <cstdint>
#include <string>

namespace ql::http_internal {

// "host:port", with an IPv6 address in brackets.
std::string HostAndPort(const std::string& host, int32_t port);

// The address libcurl is given for a GET of target on host:port over plain HTTP. Characters
// a request line does not allow (blanks, controls, non-ASCII bytes, '#', quotes and the like)
// are percent-encoded, so the server sees the target as it was meant and libcurl neither
// rejects the address nor cuts it at a '#'. A target without a leading '/' gets one.
std::string BuildRequestUrl(const std::string& host, int32_t port, const std::string& target);

// A proxy given by hand as libcurl takes it: "http://host:port" or "socks5h://host:port" (the
// SOCKS proxy resolves the names, so the request works where only the proxy knows them).
std::string BuildProxyUrl(const ProxyConfig& proxy);

// The host and port of an address (the port a scheme implies when it names none); false when
// the address does not parse.
bool SplitUrl(const std::string& url, std::string& host, int32_t& port);

} // namespace ql::http_internal
