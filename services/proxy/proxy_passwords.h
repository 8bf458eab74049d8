#pragma once

#include "services/support/result.h"

#include <functional>
#include <string>

class QObject;

namespace ql::proxy_passwords {

// The passwords of proxies, by key: in the desktop keyring, or, where no keyring took one, in
// this run's memory until the program ends (never on disk). What memory holds wins, since the
// keyring did not get it; a password removed in this run is known to be none.

// What is known of one password: the stored one ("" when none is stored), or why it is not known.
using Lookup = Result<std::string>;

// Any thread; waits for the keyring at most its answer time.
Lookup Load(const std::string& key);
// Stores password under key ("" removes it). True when only this run's memory holds it now.
bool Save(const std::string& key, const std::string& password);
// Removes key's password without waiting for the keyring.
void Forget(const std::string& key);

// As Load and Save, without waiting: done runs on context's thread when the answer is there
// (not at all when context is gone by then). Call from context's thread.
void LoadAsync(const std::string& key, QObject* context, std::function<void(const Lookup&)> done);
void SaveAsync(const std::string& key, const std::string& password, QObject* context,
               std::function<void(bool keptInMemoryOnly)> done);

// Whether a password had to be kept in memory at some time in this run.
bool FellBackThisRun();

} // namespace ql::proxy_passwords
