/*
 * Keeps a fixed table of file paths that a signal handler unlinks before the process ends. A slot
 * moves from kFree through kFilling to kInUse when a path is recorded, and back to kFree when it
 * is forgotten. These atomic states are all that recording threads and the handler use to
 * coordinate. The handlers are installed by the first recording.
 */
#include "services/files/temp_file_cleanup.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <unistd.h>

namespace ql {
namespace {

constexpr int kSlotCount = 64;
constexpr size_t kPathCapacity = 4096;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// kFilling keeps a slot from other recorders and from the handler while its path is still being
// copied.
enum SlotState : int { kFree = 0, kFilling = 1, kInUse = 2 };

// One temporary file; the handler reads path only in state kInUse.
struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathCapacity];
};

Slot g_slots[kSlotCount];
// An atomic built on a lock could hang the handler if the signal interrupted the lock's holder.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

extern "C" void RemoveTemporaryFilesAndEnd(int signal) {
    for (Slot& slot : g_slots) {
        // Pairs with the release store in RememberTemporaryFile: whoever sees kInUse also sees the
        // whole path.
        if (slot.state.load(std::memory_order_acquire) == kInUse)
            ::unlink(slot.path);
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    // The signal is held while its handler runs: it ends the process as soon as this returns.
    ::raise(signal);
}

void SignalSet(sigset_t& set) {
    sigemptyset(&set);
    for (int signal : kCleanupSignals)
        sigaddset(&set, signal);
}

// Takes over each signal that still has its default action.
void InstallHandlers() {
    for (int signal : kCleanupSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0)
            continue;
        // With SA_SIGINFO set the handler is in sa_sigaction, so sa_handler says nothing and the
        // flag is tested first.
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
            continue; // ignored, or handled by someone else
        struct sigaction ours {};
        ours.sa_handler = RemoveTemporaryFilesAndEnd;
        // Blocks the other cleanup signals too, so a SIGTERM can't interrupt the cleanup that a
        // SIGINT started.
        SignalSet(ours.sa_mask);
        ours.sa_flags = SA_RESTART;
        ::sigaction(signal, &ours, nullptr);
    }
}

std::once_flag g_installed;

} // namespace

int RememberTemporaryFile(const char* path) {
    std::call_once(g_installed, InstallHandlers);
    const size_t length = std::strlen(path);
    // The terminating null needs a place: 4095 bytes fit, 4096 do not.
    if (length >= kPathCapacity)
        return -1;
    for (int k = 0; k < kSlotCount; ++k) {
        // Set anew for each slot, since a failed exchange overwrites it with the state it found.
        int expected = kFree;
        if (!g_slots[k].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire))
            continue;
        std::memcpy(g_slots[k].path, path, length + 1);
        g_slots[k].state.store(kInUse, std::memory_order_release);
        return k;
    }
    // All 64 slots are taken.
    return -1;
}

void ForgetTemporaryFile(int slot) {
    // Ignores the -1 of a path that was not recorded, so callers may pass any result on.
    if (slot >= 0 && slot < kSlotCount)
        g_slots[slot].state.store(kFree, std::memory_order_release);
}

// Keeps the calling thread's earlier mask, so an inner hold that ends leaves an outer one in
// force.
CleanupSignalsHeld::CleanupSignalsHeld() {
    sigset_t held;
    SignalSet(held);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace ql
