/*
 * Turns the stored API v2 address into one rebuilt from checked pieces, instead of passing the
 * stored text on. ReadV2Address reads the setting and gives its text to UsableV2Address, which
 * takes off the scheme, then the path, then the port, and checks what is left as the host. A value
 * that fails a check ends in the default address with a note for the user; a blank one ends in the
 * default without a note.
 */
#include "services/settings_store/v2_address.h"

#include "services/settings_store/settings_store.h"

#include "services/blogs/blog_fetch.h"
#include "services/support/text_ops.h"

#include <algorithm>
#include <cctype>

namespace ql {
namespace {

using settings_keys::kApiV2Address;
// Compared as string_view, so by characters and not by pointer. ReadV2Address returns
// kDefaultV2Address itself, so the build stops if the two defaults drift apart.
static_assert(std::string_view(kApiV2Address.defaultValue) == kDefaultV2Address,
              "the setting's default is the fetch's");

// Only text is lowered, so prefix has to come in small letters. The size test goes first because
// std::equal would otherwise read past the end of a shorter text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char p, char t) { return std::tolower(static_cast<unsigned char>(t)) == p; });
}

bool IsHostNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// A host name (its labels not empty) or an IPv4 address; an IPv6 address is checked in brackets.
bool IsHostName(std::string_view host) {
    // The empty test has to come before front(), which needs at least one character.
    return !host.empty() && std::all_of(host.begin(), host.end(), IsHostNameCharacter) &&
           host.front() != '.' && host.front() != '-' && host.find("..") == std::string_view::npos;
}

bool IsBracketedIpv6(std::string_view host) {
    // The shortest address accepted is "[::]", four characters.
    if (host.size() < 4 || host.front() != '[' || host.back() != ']')
        return false;
    const std::string_view inside = host.substr(1, host.size() - 2);
    return inside.find(':') != std::string_view::npos &&
           std::all_of(inside.begin(), inside.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
           });
}

std::optional<int> PortOf(std::string_view digits) {
    // Five digits at most keep the sum below 100000, so port cannot overflow: "00080" gives 80,
    // while "000080" is refused for its length.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int port = 0;
    for (const char digit : digits)
        port = port * 10 + (digit - '0');
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::string Unusable(const std::string& why) {
    return why + " API v2 calls go to " + kDefaultV2Address + ".";
}

} // namespace

std::optional<std::string> UsableV2Address(std::string_view text) {
    const std::string trimmed = TrimEx(text);
    // rest and the views cut from it point into trimmed, which must stay alive and unchanged until
    // the address is built.
    std::string_view rest = trimmed;
    std::string scheme;
    for (const char* known : {"http", "https"}) {
        if (StartsWithNoCase(rest, std::string(known) + "://"))
            scheme = known;
    }
    if (scheme.empty())
        return std::nullopt;
    rest.remove_prefix(scheme.size() + 3);

    const size_t end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, end);
    // substr(npos) would throw, so an address without a path gets an empty view here; substr(0,
    // npos) above just takes everything.
    const std::string_view after = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (!after.empty() && after != "/")
        return std::nullopt;

    // The host, and the port after the last ':' that is not inside an IPv6 address's brackets.
    const size_t bracket = authority.rfind(']');
    // In "[::1]:8080" the last ':' (5) lies after the ']' (4) and starts a port; in "[::1]" it (2)
    // lies before it and belongs to the host. Without brackets, "::1" splits into host ":" and
    // port "1", and that host is refused.
    const size_t colon = authority.rfind(':');
    const bool hasPort =
        colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
    const std::string_view host = hasPort ? authority.substr(0, colon) : authority;
    if (!IsHostName(host) && !IsBracketedIpv6(host))
        return std::nullopt;
    std::string address = scheme + "://" + std::string(host);
    if (hasPort) {
        // A ':' with nothing after it gives PortOf an empty text, which refuses the whole address.
        const std::optional<int> port = PortOf(authority.substr(colon + 1));
        if (!port)
            return std::nullopt;
        address += ":" + std::to_string(*port);
    }
    return address;
}

V2Address ReadV2Address(const SettingsStore& store) {
    const Result<std::string> stored = store.ReadText(kApiV2Address);
    if (!stored)
        return {kDefaultV2Address, Unusable(stored.ErrorText())};
    // Tested before UsableV2Address, which would refuse a blank value and so bring up a note for a
    // setting that is simply not set.
    if (TrimEx(stored.Value()).empty())
        return {kDefaultV2Address, {}};
    if (std::optional<std::string> address = UsableV2Address(stored.Value()))
        return {std::move(*address), {}};
    // PrintableName escapes line breaks and control characters in the stored value, which keeps
    // the note on one line.
    return {kDefaultV2Address,
            Unusable(std::string("The settings file's \"") + kApiV2Address.key + "\", \"" +
                     PrintableName(stored.Value()) +
                     "\", is not an http or https address of a host with at most a port.")};
}

} // namespace ql
