#include "services/support/pages_behind.h"

#include <cinttypes>
#include <cstdio>

#include <sys/mman.h>
#include <unistd.h>

namespace ql {
namespace {

// How much the reading passes before its pages are let go: one call per this many bytes.
constexpr uintptr_t kLetGoEvery = uintptr_t{4} << 20;

} // namespace

bool InFileMapping(const void* at, size_t size) {
    // The process's mappings, each "start-end perms offset device inode path": a file's has an
    // inode, memory of its own has none.
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    const auto begin = reinterpret_cast<uintptr_t>(at);
    const uintptr_t end = begin + size;
    bool file = false;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        uintptr_t start = 0;
        uintptr_t stop = 0;
        uint64_t inode = 0;
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %*s %*s %" SCNu64, &start, &stop, &inode) == 3 &&
            start <= begin && end <= stop) {
            file = inode != 0;
            break;
        }
    }
    std::fclose(maps);
    return file;
}

PagesBehind::PagesBehind(const char* from, bool active)
    : from_(reinterpret_cast<uintptr_t>(from)), active_(active) {}

void PagesBehind::Passed(const char* at) {
    const auto to = reinterpret_cast<uintptr_t>(at);
    if (!active_ || to < from_ + kLetGoEvery)
        return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (from_ + page - 1) / page * page;
    const uintptr_t last = to / page * page;
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    from_ = last;
}

} // namespace ql
