#pragma once

#include "services/support/result.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QObject;

namespace ql::keyring {

// How long a caller waits for the desktop keyring before going on without it.
inline constexpr std::chrono::milliseconds kAnswerTimeout{3000};

enum class Operation { Read, Write, Remove };

// One secret to read, write or remove, by its key under the service "Quiverleaf".
struct Request {
    Operation operation = Operation::Read;
    std::string key;
    std::string secret; // Write only
};

// What the keyring answered: the secret read (none when the keyring holds no such entry, and
// for a write; a removal of no such entry succeeds), or why no keyring answered in time or it
// refused, for messages (the reason never holds a secret).
using Reply = Result<std::optional<std::string>>;

// The keyring's jobs all run on one thread of their own, which serves the whole program: the
// keyring library keeps one queue of jobs that may only be used from one thread, and its
// backends may block in calls to the session bus for a long time. Callers wait on their side
// with a bound, so no keyring can hold them up for longer than that.
//
// Runs request and waits at most timeout for the reply (Unavailable after that). Any thread.
Reply RunAndWait(const Request& request, std::chrono::milliseconds timeout = kAnswerTimeout);

// Runs request; done gets the reply (or Unavailable after timeout) once, on context's thread,
// and not at all when context is gone by then. Call from context's thread, which must run an
// event loop.
void RunAsync(const Request& request, QObject* context, std::function<void(const Reply&)> done,
              std::chrono::milliseconds timeout = kAnswerTimeout);

// Runs request without waiting for its reply.
void RunDetached(const Request& request);

// Test hook: backend stands in for the desktop keyring. It gets each request on the keyring
// thread and may answer it at once, later from any thread, or never. An empty backend brings
// the desktop keyring back.
using Answer = std::function<void(const Reply&)>;
using Backend = std::function<void(const Request& request, Answer answer)>;
void SetBackendForTesting(Backend backend);

} // namespace ql::keyring
