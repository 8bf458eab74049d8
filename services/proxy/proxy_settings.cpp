/*
 * Joins the settings store's proxy fields with the password kept apart from them. Loading reads
 * the fields first, since the password's key is built from them; saving writes them first, so a
 * failed write returns before any password is touched.
 */
#include "services/proxy/proxy_settings.h"

#include "services/proxy/proxy_passwords.h"
#include "services/proxy/proxy_store.h"

#include "services/settings_store/settings_store.h"

namespace ql {

Status LoadProxy(const std::string& name, ProxyConfig& config) {
    SettingsStore store;
    config = ReadStoredProxy(store, name);
    const Status readable = store.CheckReadable();
    bool complete = readable.Ok();
    std::string error = readable.ErrorText();
    const std::string key = ProxyPasswordKey(name, config);
    if (config.mode == ProxyConfig::Mode::Manual && !key.empty()) {
        proxy_passwords::Lookup lookup = proxy_passwords::Load(key);
        // A known "" (none stored) still counts as known; only a failed lookup sets this, and its
        // reason then follows the store's own, if any, on a new line.
        config.passwordUnknown = !lookup;
        if (lookup) {
            config.password = std::move(lookup).Value();
        } else {
            error = complete ? lookup.ErrorText() : error + "\r\n" + lookup.ErrorText();
            complete = false;
        }
    }
    if (!complete)
        return Error{error};
    return {};
}

Result<ProxySaved> SaveProxy(const std::string& name, const ProxyConfig& config) {
    ProxySaved saved;
    ProxyConfig stored = config;
    // Done before the check, the write and the key, so that all three see one form: "[::1]"
    // becomes "::1".
    stored.host = NormalizeProxyHost(config.host);
    if (stored.mode == ProxyConfig::Mode::Manual) {
        const ProxyProblem problem = CheckManualProxy(stored);
        if (problem.field != ProxyField::None)
            return Error{problem.message};
    }

    SettingsStore store;
    // Must be read before the write replaces it: a change of user from "ann" to "bob" leaves a
    // password under ann's key, which only these old fields can name.
    const ProxyConfig previous = ReadStoredProxy(store, name);
    if (Status written = WriteStoredProxy(store, name, stored); !written)
        return Error{written.ErrorText()};
    const PasswordChange change = PlanPasswordChange(name, previous, stored, true);
    if (!change.removeKey.empty())
        proxy_passwords::Forget(change.removeKey);
    if (!change.writeKey.empty())
        saved.keptInMemoryOnly = proxy_passwords::Save(change.writeKey, change.password);
    return saved;
}

} // namespace ql
