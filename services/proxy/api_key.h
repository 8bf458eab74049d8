#pragma once

#include "services/support/result.h"

#include <functional>
#include <string>
#include <string_view>

class QObject;

namespace ql::api_key {

// The user's Tumblr API v2 key (the OAuth consumer key of an application they registered), kept
// as the proxy passwords are: in the desktop keyring under an entry of its own, or, where no
// keyring took it, in this run's memory until the program ends; never on disk.

// The keyring entry the key is stored under (service "Quiverleaf").
inline constexpr const char* kKeyringEntry = "Tumblr API v2 key";
// The longest key taken; consumer keys are 50 characters.
inline constexpr size_t kMaxLength = 200;

// The stored key ("" when none is stored), or why it is not known.
using Lookup = Result<std::string>;

// Any thread; waits for the keyring at most its answer time.
Lookup Load();
// Stores key ("" removes it). True when only this run's memory holds it now.
bool Save(const std::string& key);

// As Load and Save, without waiting: done runs on context's thread when the answer is there
// (not at all when context is gone by then). Call from context's thread.
void LoadAsync(QObject* context, std::function<void(const Lookup&)> done);
void SaveAsync(const std::string& key, QObject* context, std::function<void(bool keptInMemoryOnly)> done);

// Whether the key had to be kept in memory at some time in this run.
bool FellBackThisRun();

// Whether key (blanks around it already taken off) can be a consumer key: not empty or blank, no
// control characters, at most kMaxLength characters. The error says what is wrong, never the key.
Status CheckPlausible(std::string_view key);

} // namespace ql::api_key
