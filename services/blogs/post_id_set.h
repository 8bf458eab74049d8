#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ql::blogs {

// A set of post ids in a little over 8 bytes an id, for blogs of millions of posts: a sorted
// array (largest first) kept in chunks of fixed size, which grows a chunk at a time without
// copying what it holds, and a small open-addressing table of the ids added since the last
// merge, merged into the array in place once it is three quarters full. Ids come newest first,
// so each merge only appends; ids in another order cost at most a pass over the array per merge.
class PostIdSet {
  public:
    PostIdSet() = default;
    PostIdSet(PostIdSet&&) = default;
    PostIdSet& operator=(PostIdSet&&) = default;

    bool Contains(uint64_t id) const;
    // Adds id; false when the set held it already.
    bool Insert(uint64_t id);
    size_t Size() const { return sorted_ + tailCount_ + (hasZero_ ? 1 : 0); }
    void Clear();

  private:
    static constexpr int kChunkBits = 16;
    static constexpr size_t kChunkIds = size_t{1} << kChunkBits;
    static constexpr size_t kTailSlots = size_t{1} << 16; // 512 KiB, merged at 3/4
    static constexpr size_t kTailLimit = kTailSlots / 4 * 3;

    uint64_t& At(size_t k) { return chunks_[k >> kChunkBits][k & (kChunkIds - 1)]; }
    bool InSorted(uint64_t id) const;
    // The slot of id in the table, or of the empty slot where it would go.
    size_t TailSlot(uint64_t id) const;
    void MergeTail();

    std::vector<std::unique_ptr<uint64_t[]>> chunks_;
    size_t sorted_ = 0;                // ids in the chunks, largest first
    std::unique_ptr<uint64_t[]> tail_; // kTailSlots slots, 0 for an empty one
    size_t tailCount_ = 0;
    bool hasZero_ = false; // 0 marks an empty slot, so the id 0 is kept apart
};

} // namespace ql::blogs
