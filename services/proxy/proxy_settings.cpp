#include "proxy_settings.h"

#include "proxy_passwords.h"
#include "proxy_store.h"

#include <settings_store/settings_store.h>

namespace ql {

bool LoadProxy(const std::string& name, ProxyConfig& config, std::string& error) {
    SettingsStore store;
    config = ReadStoredProxy(store, name);
    bool complete = store.CheckReadable(error);
    const std::string key = ProxyPasswordKey(name, config);
    if (config.mode == ProxyConfig::Mode::Manual && !key.empty()) {
        proxy_passwords::Lookup lookup = proxy_passwords::Load(key);
        config.password = std::move(lookup.password);
        config.passwordUnknown = !lookup.known;
        if (!lookup.known) {
            error = complete ? lookup.error : error + "\r\n" + lookup.error;
            complete = false;
        }
    }
    return complete;
}

bool SaveProxy(const std::string& name, const ProxyConfig& config, bool& keptInMemoryOnly,
               std::string& error) {
    keptInMemoryOnly = false;
    ProxyConfig stored = config;
    stored.host = NormalizeProxyHost(config.host);
    if (stored.mode == ProxyConfig::Mode::Manual) {
        const ProxyProblem problem = CheckManualProxy(stored);
        if (problem.field != ProxyField::None) {
            error = problem.message;
            return false;
        }
    }

    SettingsStore store;
    const ProxyConfig previous = ReadStoredProxy(store, name);
    if (!WriteStoredProxy(store, name, stored, error))
        return false;
    const PasswordChange change = PlanPasswordChange(name, previous, stored, true);
    if (!change.removeKey.empty())
        proxy_passwords::Forget(change.removeKey);
    if (!change.writeKey.empty())
        keptInMemoryOnly = proxy_passwords::Save(change.writeKey, change.password);
    return true;
}

} // namespace ql
