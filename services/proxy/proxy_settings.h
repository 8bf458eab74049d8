#pragma once

#include <http/proxy_config.h>

#include <string>

namespace ql {

// The name the program's HTTP proxy configuration is stored under.
inline constexpr const char* kHttpProxyName = "HTTP Proxy";

// Reads the configuration stored under name (a section of the settings store) and, for a
// manual proxy with a user, its password from the desktop keyring (or from this run's memory
// where no keyring took it when it was saved). Missing or out-of-range stored values give the
// default, the system proxy. Any thread; waits for the keyring at most about 3 seconds. False
// (with error) when the settings could not be read or the password is not known; config then
// holds all that could be read, and passwordUnknown tells a password that no keyring told.
bool LoadProxy(const std::string& name, ProxyConfig& config, std::string& error);

// Stores config under name: mode, kind, host, port and user in the settings file, the password
// of a manual proxy only in the keyring (or this run's memory), never in the settings file;
// an empty password removes the stored one. keptInMemoryOnly tells that no keyring took the
// password. False (with error) for a manual proxy without a valid host or port, or when the
// settings file could not be written (the password is then left as it was). Any thread; waits
// for the keyring at most about 3 seconds.
bool SaveProxy(const std::string& name, const ProxyConfig& config, bool& keptInMemoryOnly,
               std::string& error);

} // namespace ql
