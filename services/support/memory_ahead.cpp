#include "services/support/memory_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace ql {
namespace {

constexpr size_t kAhead = size_t{4} << 20;

} // namespace

void MemoryAhead::Keep(std::string& text) {
#ifdef MADV_POPULATE_WRITE
    if (text.data() != data_) { // a new room: nothing of it is known to be mapped
        data_ = text.data();
        mappedTo_ = text.size();
    }
    if (text.size() + kAhead / 2 < mappedTo_)
        return;
    const size_t end = std::min(text.capacity(), mappedTo_ + kAhead);
    if (end <= mappedTo_)
        return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<uintptr_t>(data_) + mappedTo_ + page - 1) / page * page;
    const auto to = (reinterpret_cast<uintptr_t>(data_) + end) / page * page;
    if (from < to)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    mappedTo_ = std::max(mappedTo_, end);
#else
    (void)text;
#endif
}

} // namespace ql
