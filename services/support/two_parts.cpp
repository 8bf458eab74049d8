/*
 * Decides whether work is worth a second core, and runs two pieces of it side by side or one after
 * the other. The size tests come before the affinity query, so small work makes no system call.
 * Failures travel back as a Status, and running out of memory on the helper thread as a flag that
 * the calling thread turns into an exception.
 */
#include "services/support/two_parts.h"

#include <new>
#include <system_error>
#include <thread>

#include <sched.h>

namespace ql {

size_t UsableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0)
        return 1;
    const int count = CPU_COUNT(&cores);
    return count > 1 ? static_cast<size_t>(count) : 1;
}

bool SplitPays(size_t posts) {
    return posts >= kSplitFromPosts && UsableCores() >= 2;
}

bool SplitPaysForText(uint64_t bytes) {
    return bytes >= kSplitFromBytes && UsableCores() >= 2;
}

Status RunInTwo(bool split, const std::function<Status()>& first, const std::function<Status()>& second) {
    if (split) {
        Status secondStatus;
        bool secondOutOfMemory = false;
        std::thread helper;
        try {
            helper = std::thread([&] {
                try {
                    secondStatus = second();
                } catch (const std::bad_alloc&) {
                    // An exception that leaves a thread's function ends the process, so this one
                    // crosses as a flag, read only after the join.
                    secondOutOfMemory = true;
                }
            });
        } catch (const std::system_error&) {
            split = false; // no thread to be had: both run here
        }
        if (split) {
            Status firstStatus;
            try {
                firstStatus = first();
            } catch (...) {
                helper.join(); // nothing of second outlives the call
                throw;
            }
            helper.join();
            if (secondOutOfMemory)
                throw std::bad_alloc();
            return firstStatus ? secondStatus : firstStatus;
        }
    }
    Status firstStatus = first();
    if (!firstStatus)
        return firstStatus;
    return second();
}

} // namespace ql
