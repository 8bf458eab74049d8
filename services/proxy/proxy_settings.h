#pragma once

#include "services/http/proxy_config.h"
#include "services/support/result.h"

#include <string>

namespace ql {

// The name the program's HTTP proxy configuration is stored under.
inline constexpr const char* kHttpProxyName = "HTTP Proxy";

// Reads the configuration stored under name (a section of the settings store) and, for a
// manual proxy with a user, its password from the desktop keyring (or from this run's memory
// where no keyring took it when it was saved). Missing or out-of-range stored values give the
// default, the system proxy. Any thread; waits for the keyring at most about 3 seconds. An
// error when the settings could not be read or the password is not known; config then holds
// all that could be read (which is why it is filled in place), and passwordUnknown tells a
// password that no keyring told.
Status LoadProxy(const std::string& name, ProxyConfig& config);

// What saving a configuration did beyond storing it.
struct ProxySaved {
    bool keptInMemoryOnly = false; // no keyring took the password: it lasts for this run
};

// Stores config under name: mode, kind, host, port and user in the settings file, the password
// of a manual proxy only in the keyring (or this run's memory), never in the settings file;
// an empty password removes the stored one. An error for a manual proxy without a valid host
// or port, or when the settings file could not be written (the password is then left as it
// was). Any thread; waits for the keyring at most about 3 seconds.
Result<ProxySaved> SaveProxy(const std::string& name, const ProxyConfig& config);

} // namespace ql
