#pragma once

#include <csignal>

namespace ql {

// Removes the temporary files of unfinished atomic writes when SIGINT, SIGTERM or SIGHUP ends
// the process. The handler is async-signal-safe: it unlinks the paths of a fixed table, restores
// the signal's default action and raises the signal again, so the process ends with the
// signal's usual status. A signal the process ignores (nohup) or that someone else handles is
// left alone.

// Records a temporary file that exists from now on; gives the slot to pass to
// ForgetTemporaryFile, or -1 when the path does not fit the table (it is then not removed).
int RememberTemporaryFile(const char* path);
// The file is gone or renamed: a signal no longer removes it.
void ForgetTemporaryFile(int slot);

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that making a file and recording it
// (or renaming it and forgetting it) is one step as a signal sees it.
class CleanupSignalsHeld {
  public:
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

} // namespace ql
