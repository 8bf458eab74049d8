/*
 * Reads, checks and writes the stored fields of a proxy, and works out which password entries a
 * change affects. Stored values are treated as untrusted input: each number is range-checked
 * before it becomes an enum or a port, and the host is normalized and then validated. Since the
 * host is part of the password key, saving and loading must normalize it the same way to arrive at
 * the same entry.
 */
#include "services/proxy/proxy_store.h"

#include "services/http/host_name.h"
#include "services/settings_store/settings_store.h"

#include <arpa/inet.h>

namespace ql {
namespace {

namespace keys = settings_keys;

const int32_t kDefaultPort = ProxyConfig{}.port;

bool IsIpv6Address(const std::string& text) {
    in6_addr address{};
    // inet_pton gives 1 only for a valid address; 0 and -1 both count as no.
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // A non-blank character exists at this point, so the second search can't fail. For " a b "
    // first is 1 and the last is 3, giving the length 3 and "a b".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A stored number, the table's default (-1) when it is missing, or false when it is not a whole
// number (a value that can't be read falls back to the default configuration: no message names
// it).
bool ReadNumber(const SettingsStore& store, const std::string& name, const NumberSetting& setting,
                int32_t& value) {
    Result<int32_t> stored = store.ReadNumber(name, setting.key, setting.defaultValue);
    if (stored)
        value = stored.Value();
    return stored.Ok();
}

} // namespace

bool IsValidProxyHost(const std::string& host) {
    if (host.empty())
        return false;
    if (IsValidHostName(host))
        return true;
    // The size check keeps "[]" from being unwrapped to nothing. "[::1]" has 5 characters, so the
    // 3 after the bracket, "::1", are tested.
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    return IsIpv6Address(bracketed ? host.substr(1, host.size() - 2) : host);
}

std::string NormalizeProxyHost(const std::string& host) {
    std::string trimmed = Trimmed(host);
    // Brackets go only when an IPv6 address is inside; other bracketed text is kept for the
    // validity check to judge.
    if (trimmed.size() > 2 && trimmed.front() == '[' && trimmed.back() == ']' &&
        IsIpv6Address(trimmed.substr(1, trimmed.size() - 2)))
        return trimmed.substr(1, trimmed.size() - 2);
    return trimmed;
}

bool IsValidProxyPort(int64_t port) {
    return port >= 1 && port <= 65535;
}

// Expects a host that is already normalized, as surrounding blanks are not removed here. Only the
// first problem is returned, host before port.
ProxyProblem CheckManualProxy(const ProxyConfig& config) {
    if (config.host.empty())
        return {ProxyField::Host, "Specify the proxy's host name."};
    if (!IsValidProxyHost(config.host))
        return {ProxyField::Host, "\"" + config.host +
                                      "\" is not a proxy host: use only letters, digits, '-', '.' and '_', "
                                      "or an IP address."};
    if (!IsValidProxyPort(config.port))
        return {ProxyField::Port, "The proxy port must be a number from 1 to 65535."};
    return {};
}

ProxyConfig ReadStoredProxy(const SettingsStore& store, const std::string& name) {
    ProxyConfig config;
    int32_t mode = -1;
    // Without a mode from 0 to 2 the other fields are not read at all. A missing mode arrives as
    // -1 and fails the same test.
    if (!ReadNumber(store, name, keys::kProxyMode, mode) || mode < 0 || mode > 2)
        return {};
    config.mode = static_cast<ProxyConfig::Mode>(mode);

    int32_t kind = -1;
    const bool kindValid = ReadNumber(store, name, keys::kProxyKind, kind) && (kind == 0 || kind == 1);
    if (kindValid)
        config.kind = static_cast<ProxyConfig::Kind>(kind);
    const std::string host =
        NormalizeProxyHost(store.GetText(name, keys::kProxyHost.key, keys::kProxyHost.defaultValue));
    if (IsValidProxyHost(host))
        config.host = host;
    int32_t port = -1;
    const bool portValid = ReadNumber(store, name, keys::kProxyPort, port) && IsValidProxyPort(port);
    config.port = portValid ? port : kDefaultPort;
    config.user = store.GetText(name, keys::kProxyUser.key, keys::kProxyUser.defaultValue);

    // Only a manual proxy is thrown away for a bad field. In the other modes a stored port of
    // 70000 just becomes the default port and the rest is kept.
    if (config.mode == ProxyConfig::Mode::Manual && (!kindValid || config.host.empty() || !portValid))
        return {};
    return config;
}

Status WriteStoredProxy(SettingsStore& store, const std::string& name, const ProxyConfig& config) {
    // The first failure ends the function, so Sync runs only after all five fields were set.
    if (Status set = store.SetNumber(name, keys::kProxyMode.key, static_cast<int32_t>(config.mode)); !set)
        return set;
    if (Status set = store.SetNumber(name, keys::kProxyKind.key, static_cast<int32_t>(config.kind)); !set)
        return set;
    if (Status set = store.SetText(name, keys::kProxyHost.key, config.host); !set)
        return set;
    if (Status set = store.SetNumber(name, keys::kProxyPort.key, config.port); !set)
        return set;
    if (Status set = store.SetText(name, keys::kProxyUser.key, config.user); !set)
        return set;
    return store.Sync();
}

std::string ProxyPasswordKey(const std::string& name, const ProxyConfig& config) {
    if (config.user.empty() || config.host.empty())
        return {};
    // For the name "HTTP Proxy", user "u1", host "::1" and port 8080 this is "HTTP
    // Proxy/u1@::1:8080". A change to any of these parts leads to another entry.
    return name + "/" + config.user + "@" + config.host + ":" + std::to_string(config.port);
}

PasswordChange PlanPasswordChange(const std::string& name, const ProxyConfig& previous,
                                  const ProxyConfig& config, bool passwordKnown) {
    PasswordChange change;
    // Leaving manual mode plans nothing, so the password is still there when the user switches
    // back.
    if (config.mode != ProxyConfig::Mode::Manual || !passwordKnown)
        return change;
    const std::string oldKey = ProxyPasswordKey(name, previous);
    const std::string newKey = ProxyPasswordKey(name, config);
    // Changing the port from 8080 to 3128 gives a new key, so the old entry is removed and the
    // password is written under the new one. With the user cleared, newKey is empty and only the
    // removal remains.
    if (!oldKey.empty() && oldKey != newKey)
        change.removeKey = oldKey;
    change.writeKey = newKey;
    change.password = newKey.empty() ? std::string() : config.password;
    return change;
}

} // namespace ql
