#include "services/support/memory_ahead.h"

#include "services/support/fork_join.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace ql {
namespace {

// How far ahead the room is mapped: as far as the text has grown, from 64 KB up to 4 MB. A text
// that stays small (a search that matches little) never has megabytes mapped it will not use,
// which would count against the memory of a run as much as the file it reads.
constexpr size_t kLeastAhead = size_t{64} << 10;
constexpr size_t kMostAhead = size_t{4} << 20;

// Maps the pages wholly inside [from, to) for writing.
void MapPages(uintptr_t from, uintptr_t to) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    from = (from + page - 1) / page * page;
    to = to / page * page;
    if (from < to)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
}

} // namespace

void MapForWriting(char* from, size_t size) {
#ifdef MADV_POPULATE_WRITE
    const auto begin = reinterpret_cast<uintptr_t>(from);
    const uintptr_t middle = begin + size / 2;
    RunBesides([&] { MapPages(middle, begin + size); }, [&] { MapPages(begin, middle); });
#else
    (void)from;
    (void)size;
#endif
}

void MemoryAhead::Keep(std::string& text) {
#ifdef MADV_POPULATE_WRITE
    if (text.data() != data_) { // a new room: nothing of it is known to be mapped
        data_ = text.data();
        mappedTo_ = text.size();
    }
    const size_t ahead = std::clamp(text.size(), kLeastAhead, kMostAhead);
    if (text.size() + ahead / 2 < mappedTo_)
        return;
    const size_t end = std::min(text.capacity(), mappedTo_ + ahead);
    if (end <= mappedTo_)
        return;
    MapPages(reinterpret_cast<uintptr_t>(data_) + mappedTo_, reinterpret_cast<uintptr_t>(data_) + end);
    mappedTo_ = std::max(mappedTo_, end);
#else
    (void)text;
#endif
}

} // namespace ql
