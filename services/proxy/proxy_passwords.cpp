#include "services/proxy/proxy_passwords.h"

#include "services/proxy/keyring_client.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace ql::proxy_passwords {
namespace {

// The passwords no keyring took, for this run only.
struct RunMemory {
    std::mutex mutex;
    std::map<std::string, std::string> passwords; // "": removed in this run
    bool fellBack = false;
};

RunMemory& Memory() {
    static RunMemory memory;
    return memory;
}

std::optional<std::string> Remembered(const std::string& key) {
    RunMemory& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    const auto found = memory.passwords.find(key);
    if (found == memory.passwords.end())
        return std::nullopt;
    return found->second;
}

void Remember(const std::string& key, const std::string& password) {
    RunMemory& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    memory.passwords[key] = password;
    memory.fellBack = true;
}

void ForgetInMemory(const std::string& key) {
    RunMemory& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    memory.passwords.erase(key);
}

// A removed password is known to be none for the rest of the run, keyring or not.
void RememberNone(const std::string& key) {
    RunMemory& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    memory.passwords[key].clear();
}

Lookup LookupOf(const keyring::Reply& reply) {
    if (!reply)
        return Error{"No keyring answered (" + reply.ErrorText() + "): the proxy password is not known."};
    return reply.Value().value_or(""); // none stored: no password
}

// After the keyring's answer to a write: memory holds the password exactly when the keyring
// did not take it.
bool KeptInMemoryAfter(const keyring::Reply& reply, const std::string& key, const std::string& password) {
    if (reply) {
        ForgetInMemory(key);
        return false;
    }
    Remember(key, password);
    return true;
}

keyring::Request Write(const std::string& key, const std::string& password) {
    return {keyring::Operation::Write, key, password};
}

} // namespace

Lookup Load(const std::string& key) {
    if (std::optional<std::string> password = Remembered(key))
        return std::move(*password);
    return LookupOf(keyring::RunAndWait({keyring::Operation::Read, key, {}}));
}

bool Save(const std::string& key, const std::string& password) {
    if (password.empty()) {
        Forget(key);
        return false;
    }
    return KeptInMemoryAfter(keyring::RunAndWait(Write(key, password)), key, password);
}

void Forget(const std::string& key) {
    RememberNone(key);
    keyring::RunDetached({keyring::Operation::Remove, key, {}});
}

void LoadAsync(const std::string& key, QObject* context, std::function<void(const Lookup&)> done) {
    if (std::optional<std::string> password = Remembered(key)) {
        QTimer::singleShot(0, context,
                           [done = std::move(done), lookup = Lookup(std::move(*password))] { done(lookup); });
        return;
    }
    keyring::RunAsync({keyring::Operation::Read, key, {}}, context,
                      [done = std::move(done)](const keyring::Reply& reply) { done(LookupOf(reply)); });
}

void SaveAsync(const std::string& key, const std::string& password, QObject* context,
               std::function<void(bool keptInMemoryOnly)> done) {
    if (password.empty()) {
        Forget(key);
        QTimer::singleShot(0, context, [done = std::move(done)] { done(false); });
        return;
    }
    keyring::RunAsync(Write(key, password), context,
                      [key, password, done = std::move(done)](const keyring::Reply& reply) {
                          done(KeptInMemoryAfter(reply, key, password));
                      });
}

bool FellBackThisRun() {
    RunMemory& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    return memory.fellBack;
}

} // namespace ql::proxy_passwords
