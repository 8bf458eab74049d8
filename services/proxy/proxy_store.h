#pragma once

#include "services/http/proxy_config.h"
#include "services/support/result.h"

#include <cstdint>
#include <string>

namespace ql {

class SettingsStore;

// The part of a proxy configuration kept in the settings store, in the section of its name,
// under the proxy keys of the settings table (settings_store/settings_keys.h): mode, kind,
// host, port and user. The password is never among them.

// The stored configuration, password left empty. Missing or out-of-range values fall back to
// their defaults; a manual proxy that is not usable so (no valid host, port or kind) falls
// back to the default configuration, the system proxy.
ProxyConfig ReadStoredProxy(const SettingsStore& store, const std::string& name);
// Writes config's fields but the password, and syncs the file.
Status WriteStoredProxy(SettingsStore& store, const std::string& name, const ProxyConfig& config);

// A host name of letters, digits, '-', '.' and '_', or an IPv4 or IPv6 address.
bool IsValidProxyHost(const std::string& host);
// host without surrounding blanks, and an IPv6 address without its brackets.
std::string NormalizeProxyHost(const std::string& host);
bool IsValidProxyPort(int64_t port);

// What makes a manual proxy unusable, for the dialog to point at.
enum class ProxyField { None, Host, Port };
struct ProxyProblem {
    ProxyField field = ProxyField::None;
    std::string message;
};
ProxyProblem CheckManualProxy(const ProxyConfig& config);

// The keyring entry of config's password: name + "/" + user + "@" + host + ":" + port; "" when
// there is no user (nor host) to log in with.
std::string ProxyPasswordKey(const std::string& name, const ProxyConfig& config);

// How saving config over previous changes the stored passwords. Only a manual configuration
// writes its password; a password that was never read (passwordKnown false) stays as stored.
struct PasswordChange {
    std::string removeKey; // an entry that belongs to no stored configuration any more
    std::string writeKey;  // where config's password goes ("" : nowhere)
    std::string password;  // "" removes the entry at writeKey
};
PasswordChange PlanPasswordChange(const std::string& name, const ProxyConfig& previous,
                                  const ProxyConfig& config, bool passwordKnown);

} // namespace ql
