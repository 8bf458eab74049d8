/*
 * Reads the system's CPU-time clocks and converts them to milliseconds.
 */
#include "bench/cpu_time.h"

#include <ctime>

namespace qlbench {
namespace {

double ClockMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    // 2 s and 500,000 ns give 2000.5.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

double ThreadCpuMs() {
    return ClockMs(CLOCK_THREAD_CPUTIME_ID);
}

double ProcessCpuMs() {
    return ClockMs(CLOCK_PROCESS_CPUTIME_ID);
}

} // namespace qlbench
