#pragma once

#include "services/support/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ql {

// The one size below which no work is split in two: this many posts, or as much text as about
// that many posts take. Below it a second thread costs more than it saves.
inline constexpr size_t kSplitFromPosts = 2048;
inline constexpr uint64_t kSplitFromBytes = uint64_t{8} << 20;

// How many cores this process may run on (its affinity mask, which taskset, cgroups and
// containers narrow; not the machine's count), at least 1.
size_t UsableCores();

// Whether work over this many posts, or this much text, is split in two: enough of it, and a
// second core to run on.
bool SplitPays(size_t posts);
bool SplitPaysForText(uint64_t bytes);

// Runs first on the calling thread and, when split, second on a short-lived thread at the same
// time; returns once both have ended, with the first failure in order (first's, then second's).
// Without split, or when no thread can be had, second runs after first on this thread, and not at
// all when first failed. The one way the plain C++ floors use a second core; a part that must
// stop early when the other fails shares a flag with it. Running out of memory in second is
// raised again on the calling thread, as it would have been had second run there.
Status RunInTwo(bool split, const std::function<Status()>& first, const std::function<Status()>& second);

} // namespace ql
