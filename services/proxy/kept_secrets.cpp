/*
 * Stores secrets in the keyring and falls back to a mutex-guarded map when a write fails. Loads
 * ask the map first and go to the keyring only for a key it lacks. An entry with text is a secret
 * the keyring did not take; an empty one marks a removal. Blocking and asynchronous calls share
 * the same rules for turning a keyring reply into a result.
 */
#include "services/proxy/kept_secrets.h"

#include "services/proxy/keyring_client.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace ql {

// The secrets no keyring took, for this run only.
struct KeptSecrets::Memory {
    explicit Memory(std::string text) : unknownText(std::move(text)) {}

    std::optional<std::string> Remembered(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = secrets.find(key);
        if (found == secrets.end())
            return std::nullopt;
        return found->second;
    }

    void Remember(const std::string& key, const std::string& secret) {
        std::lock_guard<std::mutex> lock(mutex);
        secrets[key] = secret;
        // Stays set even when a later write succeeds and the entry is erased.
        fellBack = true;
    }

    void ForgetInMemory(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex);
        // Drops a removal mark as well; left in place, it would hide the secret the keyring has
        // just taken.
        secrets.erase(key);
    }

    // A removed secret is known to be none for the rest of the run, keyring or not.
    void RememberNone(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex);
        // Creates the entry when there is none, so Remembered gives "" and not nullopt, and Load
        // stops there.
        secrets[key].clear();
    }

    // Needs no lock, as it reads only the constant text. A refusal gives, for example, "No keyring
    // answered (the keyring refused): the API key is not known."
    Lookup LookupOf(const keyring::Reply& reply) const {
        if (!reply)
            return Error{"No keyring answered (" + reply.ErrorText() + "): " + unknownText};
        return reply.Value().value_or(""); // none stored
    }

    // After the keyring's answer to a write: memory holds the secret exactly when the keyring
    // did not take it.
    bool KeptInMemoryAfter(const keyring::Reply& reply, const std::string& key, const std::string& secret) {
        // A time-out is an error reply too, so it counts as not taken. The mutex must not be held
        // here: both helpers lock it themselves.
        if (reply) {
            ForgetInMemory(key);
            return false;
        }
        Remember(key, secret);
        return true;
    }

    const std::string unknownText;
    std::mutex mutex;
    std::map<std::string, std::string> secrets; // "": removed in this run
    bool fellBack = false;
};

namespace {

keyring::Request Write(const std::string& key, const std::string& secret) {
    return {keyring::Operation::Write, key, secret};
}

keyring::Request Read(const std::string& key) {
    return {keyring::Operation::Read, key, {}};
}

} // namespace

KeptSecrets::KeptSecrets(std::string unknownText)
    : memory_(std::make_shared<Memory>(std::move(unknownText))) {}

KeptSecrets::Lookup KeptSecrets::Load(const std::string& key) const {
    if (std::optional<std::string> secret = memory_->Remembered(key))
        return std::move(*secret);
    return memory_->LookupOf(keyring::RunAndWait(Read(key)));
}

bool KeptSecrets::Save(const std::string& key, const std::string& secret) {
    if (secret.empty()) {
        Forget(key);
        return false;
    }
    return memory_->KeptInMemoryAfter(keyring::RunAndWait(Write(key, secret)), key, secret);
}

void KeptSecrets::Forget(const std::string& key) {
    // Marked before the request goes out, so a Load in between already finds no secret. Nobody
    // waits for the removal's outcome; the mark holds whatever it is.
    memory_->RememberNone(key);
    keyring::RunDetached({keyring::Operation::Remove, key, {}});
}

void KeptSecrets::LoadAsync(const std::string& key, QObject* context,
                            std::function<void(const Lookup&)> done) const {
    if (std::optional<std::string> secret = memory_->Remembered(key)) {
        // Even a known answer goes through the event loop, so done never runs inside this call,
        // just as with a keyring reply.
        QTimer::singleShot(0, context,
                           [done = std::move(done), lookup = Lookup(std::move(*secret))] { done(lookup); });
        return;
    }
    // The callback holds the shared memory, not this, so the shelf may be destroyed before the
    // reply comes.
    keyring::RunAsync(Read(key), context,
                      [memory = memory_, done = std::move(done)](const keyring::Reply& reply) {
                          done(memory->LookupOf(reply));
                      });
}

void KeptSecrets::SaveAsync(const std::string& key, const std::string& secret, QObject* context,
                            std::function<void(bool keptInMemoryOnly)> done) {
    if (secret.empty()) {
        Forget(key);
        QTimer::singleShot(0, context, [done = std::move(done)] { done(false); });
        return;
    }
    // Key and secret are copied into the callback because a failed write has to put them in memory
    // later.
    keyring::RunAsync(Write(key, secret), context,
                      [memory = memory_, key, secret, done = std::move(done)](const keyring::Reply& reply) {
                          done(memory->KeptInMemoryAfter(reply, key, secret));
                      });
}

bool KeptSecrets::FellBackThisRun() const {
    std::lock_guard<std::mutex> lock(memory_->mutex);
    return memory_->fellBack;
}

} // namespace ql
