#include "services/support/memory_ahead.h"

#include "services/support/two_parts.h"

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

#if defined(MADV_POPULATE_READ) && defined(MADV_POPULATE_WRITE)
// Maps the pages of [from, to), both on page boundaries.
void MapAlignedPages(uintptr_t from, uintptr_t to, PageUse use) {
    if (from < to)
        ::madvise(reinterpret_cast<void*>(from), to - from,
                  use == PageUse::Writing ? MADV_POPULATE_WRITE : MADV_POPULATE_READ);
}
#endif

} // namespace

void MapPagesNow(const void* from, size_t size, PageUse use) {
#if defined(MADV_POPULATE_READ) && defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
    const auto end = (reinterpret_cast<uintptr_t>(from) + size) / page * page;
    if (end <= begin)
        return;
    // A big range's halves are mapped on two cores.
    const bool split = SplitPaysForText(end - begin);
    const uintptr_t middle = split ? begin + (end - begin) / 2 / page * page : end;
    (void)RunInTwo(
        split,
        [&] {
            MapAlignedPages(begin, middle, use);
            return Status();
        },
        [&] {
            MapAlignedPages(middle, end, use);
            return Status();
        });
#else
    (void)from;
    (void)size;
    (void)use;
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
    MapPagesNow(data_ + mappedTo_, end - mappedTo_, PageUse::Writing);
    mappedTo_ = std::max(mappedTo_, end);
#else
    (void)text;
#endif
}

} // namespace ql
