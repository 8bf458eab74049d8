#include "services/blogs/post_id_set.h"

#include <algorithm>
#include <functional>

namespace ql::blogs {

bool PostIdSet::Contains(uint64_t id) const {
    if (id == 0)
        return hasZero_;
    if (tail_ && tail_[TailSlot(id)] == id)
        return true;
    return InSorted(id);
}

bool PostIdSet::Insert(uint64_t id) {
    if (id == 0) {
        const bool added = !hasZero_;
        hasZero_ = true;
        return added;
    }
    if (InSorted(id))
        return false;
    if (!tail_)
        tail_ = std::make_unique<uint64_t[]>(kTailSlots);
    const size_t slot = TailSlot(id);
    if (tail_[slot] == id)
        return false;
    tail_[slot] = id;
    if (++tailCount_ >= kTailLimit)
        MergeTail();
    return true;
}

void PostIdSet::Clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    sorted_ = 0;
    tail_.reset();
    tailCount_ = 0;
    hasZero_ = false;
}

bool PostIdSet::InSorted(uint64_t id) const {
    if (sorted_ == 0)
        return false;
    // The chunks' first ids fall from chunk to chunk: id lies in the last chunk that begins at
    // id or above.
    size_t low = 0;
    size_t high = (sorted_ + kChunkIds - 1) >> kChunkBits;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (chunks_[middle][0] >= id)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0)
        return false;
    const size_t chunk = low - 1;
    const uint64_t* begin = chunks_[chunk].get();
    const uint64_t* end = begin + std::min(kChunkIds, sorted_ - (chunk << kChunkBits));
    const uint64_t* at = std::lower_bound(begin, end, id, std::greater<>());
    return at != end && *at == id;
}

size_t PostIdSet::TailSlot(uint64_t id) const {
    // Fibonacci hashing spreads the close ids of one blog over the table.
    size_t slot = static_cast<size_t>((id * 0x9E3779B97F4A7C15ULL) >> (64 - 16));
    while (tail_[slot] != 0 && tail_[slot] != id)
        slot = (slot + 1) & (kTailSlots - 1);
    return slot;
}

void PostIdSet::MergeTail() {
    // The table's ids to its front, largest first.
    size_t count = 0;
    for (size_t slot = 0; slot < kTailSlots; ++slot) {
        if (tail_[slot] != 0) {
            const uint64_t id = tail_[slot];
            tail_[slot] = 0;
            tail_[count++] = id;
        }
    }
    std::sort(tail_.get(), tail_.get() + count, std::greater<>());

    const size_t total = sorted_ + count;
    while (chunks_.size() * kChunkIds < total)
        chunks_.push_back(std::make_unique_for_overwrite<uint64_t[]>(kChunkIds));
    // From the back, the smaller of the two smallest left each time: the array's ids that are
    // larger than every new one stay where they are.
    size_t left = sorted_;
    size_t next = count;
    for (size_t to = total; next > 0;) {
        if (left > 0 && At(left - 1) < tail_[next - 1])
            At(--to) = At(--left);
        else
            At(--to) = tail_[--next];
    }
    std::fill(tail_.get(), tail_.get() + count, uint64_t{0});
    sorted_ = total;
    tailCount_ = 0;
}

} // namespace ql::blogs
