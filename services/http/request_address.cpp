/*
 * Builds the addresses handed to libcurl and takes addresses apart again. BuildRequestUrl and
 * BuildProxyUrl share HostAndPort, which takes care of IPv6 brackets, while the request's target
 * also goes through EscapeTarget. SplitUrl goes the other way and leaves the parsing to libcurl's
 * URL functions.
 */
#include "services/http/request_address.h"

#include <curl/curl.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace ql::http_internal {
namespace {

// What may stand in a request target as it is: RFC 3986's unreserved characters, the
// sub-delimiters, ':', '@', '/', '?' and '%' (the target may already hold escapes).
bool AllowedInTarget(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
    case '%':
        return true;
    default:
        return false;
    }
}

// Makes the target start with '/' and escapes each byte that may not stand there. '%' is kept, so
// an existing "%20" does not become "%2520"; '#' becomes "%23" and cannot start a fragment that
// would cut the query short.
std::string EscapeTarget(const std::string& target) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(target.size() + 1);
    if (target.empty() || target.front() != '/')
        escaped += '/';
    for (const char ch : target) {
        const auto c = static_cast<unsigned char>(ch);
        if (AllowedInTarget(c)) {
            escaped += ch;
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0x0F];
        }
    }
    return escaped;
}

} // namespace

// "::1" with port 8080 gives "[::1]:8080"; a host that already has its brackets is left alone.
// front() is reached only after a ':' was found, so the host is not empty there.
std::string HostAndPort(const std::string& host, int32_t port) {
    // A name or IPv4 address holds no ':'; an IPv6 address must be bracketed in an address.
    const bool ipv6 = host.find(':') != std::string::npos && host.front() != '[';
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string BuildRequestUrl(const std::string& host, int32_t port, const std::string& target) {
    return "http://" + HostAndPort(host, port) + EscapeTarget(target);
}

// With socks5h the proxy resolves host names, not this computer. The user and password are not put
// into the address.
std::string BuildProxyUrl(const ProxyConfig& proxy) {
    const char* scheme = proxy.kind == ProxyConfig::Kind::Socks5 ? "socks5h://" : "http://";
    return scheme + HostAndPort(proxy.host, proxy.port);
}

// Returns false and leaves host and port untouched when any step fails.
bool SplitUrl(const std::string& url, std::string& host, int32_t& port) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), &curl_url_cleanup);
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char* hostPart = nullptr;
    char* portPart = nullptr;
    // CURLU_DEFAULT_PORT fills in the scheme's port when the address names none, such as 443 for
    // https.
    const bool ok = curl_url_get(parts.get(), CURLUPART_HOST, &hostPart, 0) == CURLUE_OK &&
                    curl_url_get(parts.get(), CURLUPART_PORT, &portPart, CURLU_DEFAULT_PORT) == CURLUE_OK;
    int32_t number = 0;
    const bool parsed =
        ok && std::from_chars(portPart, portPart + std::strlen(portPart), number).ec == std::errc();
    if (parsed) {
        host = hostPart;
        port = number;
    }
    // Both strings belong to libcurl and are freed on success and failure alike; curl_free accepts
    // null.
    curl_free(hostPart);
    curl_free(portPart);
    return parsed;
}

} // namespace ql::http_internal
