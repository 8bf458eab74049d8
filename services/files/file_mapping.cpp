#include "services/files/file_mapping.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

// The mappings the SIGBUS handler watches. A handler may look at them at any moment, from any
// thread, so they are plain atomics in a fixed table: nothing the handler touches allocates or
// locks. A mapping whose slot is taken has begin set last, and loses it first.
struct WatchedMapping {
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> cut{false};
};

constexpr int kSlots = 64; // far more backups than a process keeps open at once
WatchedMapping watched[kSlots];

struct sigaction earlierAction {};
uintptr_t pageSize = 4096;
std::once_flag handlerInstalled;

// What the program does with a SIGBUS that is no fault in one of our mappings: what it did before
// the handler came, and where that was the default, dying of the signal.
void PassOn(int signal, siginfo_t* info, void* context) {
    if ((earlierAction.sa_flags & SA_SIGINFO) != 0 && earlierAction.sa_sigaction != nullptr) {
        earlierAction.sa_sigaction(signal, info, context);
        return;
    }
    if ((earlierAction.sa_flags & SA_SIGINFO) == 0 && earlierAction.sa_handler != SIG_DFL &&
        earlierAction.sa_handler != SIG_IGN) {
        earlierAction.sa_handler(signal);
        return;
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGBUS, &standard, nullptr);
    ::raise(signal); // held back until the handler returns, then the default ends the program
}

// A read past the end of a file that shrank: the pages from the faulting one to the mapping's end
// become zeros, the mapping is marked as cut, and the read goes on.
void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (WatchedMapping& mapping : watched) {
        const uintptr_t begin = mapping.begin.load(std::memory_order_acquire);
        const uintptr_t end = mapping.end.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= end)
            continue;
        const uintptr_t from = at & ~(pageSize - 1);
        void* zeros = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED)
            break;
        mapping.cut.store(true, std::memory_order_release);
        return;
    }
    PassOn(signal, info, context);
}

bool InstallHandler() {
    std::call_once(handlerInstalled, [] {
        pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (::sigaction(SIGBUS, &action, &earlierAction) != 0)
            pageSize = 0;
    });
    return pageSize != 0;
}

int TakeSlot(uintptr_t begin, uintptr_t end) {
    for (int k = 0; k < kSlots; ++k) {
        bool free = false;
        if (!watched[k].taken.compare_exchange_strong(free, true, std::memory_order_acq_rel))
            continue;
        watched[k].cut.store(false, std::memory_order_relaxed);
        watched[k].end.store(end, std::memory_order_release);
        watched[k].begin.store(begin, std::memory_order_release);
        return k;
    }
    return -1;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

Status FileMapping::Map(int fd, size_t size) {
    Release();
    if (size == 0 || !InstallHandler())
        return Error{"The file cannot be mapped"};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Error{"The file cannot be mapped"};
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0)
        return Error{"The file cannot be mapped"};
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        ::close(kept);
        return Error{"The file cannot be mapped"};
    }
    const auto begin = reinterpret_cast<uintptr_t>(mapped);
    const int slot = TakeSlot(begin, begin + size);
    if (slot < 0) { // unwatched, a cut would end the program: the caller reads the file instead
        ::munmap(mapped, size);
        ::close(kept);
        return Error{"The file cannot be mapped"};
    }
    data_ = static_cast<const char*>(mapped);
    size_ = size;
    fd_ = kept;
    slot_ = slot;
    modified_ = info.st_mtim;
    return {};
}

void FileMapping::Release() {
    if (data_ == nullptr)
        return;
    WatchedMapping& mapping = watched[slot_];
    mapping.begin.store(0, std::memory_order_release);
    ::munmap(const_cast<char*>(data_), size_);
    mapping.end.store(0, std::memory_order_release);
    mapping.taken.store(false, std::memory_order_release);
    ::close(fd_);
    data_ = nullptr;
    size_ = 0;
    fd_ = -1;
    slot_ = -1;
}

Status FileMapping::Unchanged() const {
    if (data_ == nullptr)
        return {};
    if (watched[slot_].cut.load(std::memory_order_acquire))
        return Error{kFileChangedWhileRead};
    struct stat now {};
    if (::fstat(fd_, &now) != 0 || static_cast<size_t>(now.st_size) != size_ ||
        !SameTime(now.st_mtim, modified_))
        return Error{kFileChangedWhileRead};
    return {};
}

} // namespace ql
