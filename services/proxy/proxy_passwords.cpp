/*
 * Passes each call on to one KeptSecrets object shared by the whole program, so that blocking and
 * asynchronous callers on any thread work on the same passwords.
 */
#include "services/proxy/proxy_passwords.h"

#include "services/proxy/kept_secrets.h"

#include <utility>

namespace ql::proxy_passwords {
namespace {

// Built on the first call, and only once even when several threads arrive together, so it depends
// on no start-up order.
KeptSecrets& Passwords() {
    static KeptSecrets passwords("the proxy password is not known.");
    return passwords;
}

} // namespace

Lookup Load(const std::string& key) {
    return Passwords().Load(key);
}

bool Save(const std::string& key, const std::string& password) {
    return Passwords().Save(key, password);
}

void Forget(const std::string& key) {
    Passwords().Forget(key);
}

void LoadAsync(const std::string& key, QObject* context, std::function<void(const Lookup&)> done) {
    Passwords().LoadAsync(key, context, std::move(done));
}

void SaveAsync(const std::string& key, const std::string& password, QObject* context,
               std::function<void(bool keptInMemoryOnly)> done) {
    Passwords().SaveAsync(key, password, context, std::move(done));
}

bool FellBackThisRun() {
    return Passwords().FellBackThisRun();
}

} // namespace ql::proxy_passwords
