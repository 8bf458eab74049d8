#include "services/http/hop_rules.h"

#include "services/http/host_name.h"
#include "services/http/request_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace ql::http_internal {
namespace {

bool InRange(uint32_t address, uint32_t network, int bits) {
    // Shifting a 32-bit value by 32 is undefined, so a prefix of 0 gets its mask separately.
    const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    return (address & mask) == (network & mask);
}

// address in host byte order.
bool IsLocalIPv4(uint32_t address) {
    return InRange(address, 0x00000000, 8) ||  // "this network", 0.0.0.0 connects to this computer
           InRange(address, 0x0A000000, 8) ||  // 10/8
           InRange(address, 0x64400000, 10) || // 100.64/10, carrier-grade NAT
           InRange(address, 0x7F000000, 8) ||  // loopback
           InRange(address, 0xA9FE0000, 16) || // link-local
           InRange(address, 0xAC100000, 12) || // 172.16/12
           InRange(address, 0xC0A80000, 16) || // 192.168/16
           address == 0xFFFFFFFF;
}

bool IsLocalIPv6(const in6_addr& address) {
    const uint8_t* b = address.s6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&address) || IN6_IS_ADDR_V4COMPAT(&address)) {
        const uint32_t v4 =
            (uint32_t{b[12]} << 24) | (uint32_t{b[13]} << 16) | (uint32_t{b[14]} << 8) | b[15];
        return IsLocalIPv4(v4) || IN6_IS_ADDR_UNSPECIFIED(&address);
    }
    // 0xC0 keeps the top two bits of the second byte, so fe80 to febf are link-local and fec0 to
    // feff site-local; 0xFE drops the last bit of the first, so fc and fd both match.
    return IN6_IS_ADDR_UNSPECIFIED(&address) || IN6_IS_ADDR_LOOPBACK(&address) ||
           (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) || // fe80::/10 link-local
           (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) || // fec0::/10 site-local
           (b[0] & 0xFE) == 0xFC;                     // fc00::/7 unique-local
}

// Changes ASCII letters only, whatever the locale.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// inet_pton takes no brackets, so "[::1]" has to become "::1" first.
std::string Unbracketed(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// An unset variable reads like an empty one, so callers move on to the next name in both cases.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// One no_proxy entry against a host in its canonical form.
bool NoProxyEntryMatches(std::string entry, const std::string& host) {
    // ".example.com" and "example.com" mean the same entry.
    while (!entry.empty() && (entry.front() == '.'))
        entry.erase(0, 1);
    while (!entry.empty() && entry.back() == '.')
        entry.pop_back();
    if (entry.empty())
        return false;
    in_addr hostV4{};
    // A range applies only to a host that is itself an IPv4 literal; names are not resolved for
    // it.
    if (const size_t slash = entry.find('/');
        slash != std::string::npos && inet_pton(AF_INET, host.c_str(), &hostV4) == 1) {
        in_addr network{};
        const int bits = std::atoi(entry.c_str() + slash + 1);
        // The limits on bits are what InRange's shift relies on.
        return inet_pton(AF_INET, entry.substr(0, slash).c_str(), &network) == 1 && bits >= 0 && bits <= 32 &&
               InRange(ntohl(hostV4.s_addr), ntohl(network.s_addr), bits);
    }
    if (host == Unbracketed(entry))
        return true;
    return host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.';
}

bool NoProxyMatches(const std::string& list, const std::string& typedHost) {
    const std::string host = CanonicalHostName(typedHost);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find_first_of(", ", start);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = Lower(std::string_view(list).substr(start, end - start));
        if (entry == "*" || NoProxyEntryMatches(entry, host))
            return true;
        start = end + 1;
    }
    return false;
}

std::string SystemProxyFor(const std::string& url) {
    std::string host;
    int32_t port = 0;
    SplitUrl(url, host, port);
    std::string noProxy = Environment("no_proxy");
    if (noProxy.empty())
        noProxy = Environment("NO_PROXY");
    // Checked before the proxy variables, so a listed host goes direct whatever they say.
    if (!noProxy.empty() && NoProxyMatches(noProxy, host))
        return {};
    std::string proxy;
    if (url.starts_with("https:")) {
        proxy = Environment("https_proxy");
        if (proxy.empty())
            proxy = Environment("HTTPS_PROXY");
    } else {
        proxy = Environment("http_proxy"); // only lowercase, as libcurl reads it
    }
    if (proxy.empty())
        proxy = Environment("all_proxy");
    if (proxy.empty())
        proxy = Environment("ALL_PROXY");
    return proxy;
}

} // namespace

// address must point to the full structure its family calls for, as the casts rely on it. ntohl
// gives the host byte order the range checks expect.
bool IsLocalAddress(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return IsLocalIPv4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address->sa_family == AF_INET6)
        return IsLocalIPv6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return true; // not an internet address at all
}

bool IsLocalHostText(const std::string& host) {
    // "10.0.0.1." and "LOCALHOST." name the same hosts as the forms without the dot.
    const std::string bare = CanonicalHostName(host);
    in_addr v4{};
    if (inet_pton(AF_INET, bare.c_str(), &v4) == 1)
        return IsLocalIPv4(ntohl(v4.s_addr));
    in6_addr v6{};
    const std::string withoutZone = bare.substr(0, bare.find('%'));
    if (inet_pton(AF_INET6, withoutZone.c_str(), &v6) == 1)
        return IsLocalIPv6(v6);
    return bare == "localhost" || bare.ends_with(".localhost");
}

std::string ProxyFor(const ProxyConfig& proxy, const std::string& url) {
    switch (proxy.mode) {
    case ProxyConfig::Mode::None:
        return {};
    // A manual proxy applies to every URL; no_proxy is read only in System mode.
    case ProxyConfig::Mode::Manual:
        return BuildProxyUrl(proxy);
    case ProxyConfig::Mode::System:
        break;
    }
    return SystemProxyFor(url);
}

} // namespace ql::http_internal
