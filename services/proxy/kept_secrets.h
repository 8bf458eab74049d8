#pragma once

#include "services/support/result.h"

#include <functional>
#include <memory>
#include <string>

class QObject;

namespace ql {

// Secrets by key: in the desktop keyring, or, where no keyring took one, in this run's memory
// until the program ends (never on disk). What memory holds wins, since the keyring did not get
// it; a secret removed in this run is known to be none. Each kind of secret (the proxy
// passwords, the API key) keeps a shelf of its own, so that one kind falling back to memory
// says nothing of the other.
class KeptSecrets {
  public:
    // What is known of one secret: the stored one ("" when none is stored), or why it is not
    // known: "No keyring answered (REASON): " followed by unknownText.
    using Lookup = Result<std::string>;

    explicit KeptSecrets(std::string unknownText);
    KeptSecrets(const KeptSecrets&) = delete;
    KeptSecrets& operator=(const KeptSecrets&) = delete;

    // Any thread; waits for the keyring at most its answer time.
    Lookup Load(const std::string& key) const;
    // Stores secret under key ("" removes it). True when only this run's memory holds it now.
    bool Save(const std::string& key, const std::string& secret);
    // Removes key's secret without waiting for the keyring.
    void Forget(const std::string& key);

    // As Load and Save, without waiting: done runs on context's thread when the answer is there
    // (not at all when context is gone by then). Call from context's thread.
    void LoadAsync(const std::string& key, QObject* context, std::function<void(const Lookup&)> done) const;
    void SaveAsync(const std::string& key, const std::string& secret, QObject* context,
                   std::function<void(bool keptInMemoryOnly)> done);

    // Whether a secret of this shelf had to be kept in memory at some time in this run.
    bool FellBackThisRun() const;

  private:
    // Shared with the answers still on their way.
    struct Memory;
    std::shared_ptr<Memory> memory_;
};

} // namespace ql
