// quiverleaf_memory_probe [MB] [ROUNDS]: what fresh memory and huge pages cost on this machine.
//
// A batch run spends much of its time on memory: the kernel's page faults on the file buffer and
// the document (system time), and the walks over a document of hundreds of megabytes (user time,
// partly address translation). Whether transparent huge pages make such a run faster depends on
// the machine: they save translation misses, but every huge page is cleared on its first touch,
// and on a virtual machine whose host takes freed memory back that first touch can cost more
// than it does in 4 KB pages. This program measures both sides on one region of MB megabytes
// (2 MB aligned), once in 4 KB pages (MADV_NOHUGEPAGE) and once asking for huge pages
// (MADV_HUGEPAGE):
// - first touch: one write per 4 KB page, from one thread and from two threads (each a half);
// - random access: a pointer chase over 64-byte slots of the touched region, one thread.
// Each round prints one JSON object per case on standard output for bench/run.

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSmallPage = 4096;
constexpr size_t kSlot = 64; // a cache line: each hop of the chase is one miss
constexpr size_t kHops = 4'000'000;
// How long memory a process gave back rests before a case takes it again as fresh: a virtual
// machine's balloon reports free memory to the host about 2 s after it is freed, and the host
// then takes it back.
constexpr std::chrono::seconds kSettle{4};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// This process's anonymous memory in huge pages, in kB (smaps_rollup's AnonHugePages).
long AnonHugeKb() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "AnonHugePages:" && rollup >> value)
            return value;
        rollup.ignore(1 << 12, '\n');
    }
    return -1;
}

// An anonymous region of size bytes starting on a 2 MB boundary, advised for huge pages or
// against them; unmapped when dropped.
class Region {
  public:
    Region(size_t size, bool huge) : size_(size) {
        mapped_ = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped_ == MAP_FAILED) {
            std::perror("mmap");
            std::exit(1);
        }
        auto address = reinterpret_cast<uintptr_t>(mapped_);
        data_ = reinterpret_cast<char*>((address + kHugePage - 1) & ~(kHugePage - 1));
        if (madvise(data_, size_, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE) != 0)
            std::perror("madvise"); // THP not built into the kernel: measured as it comes
    }
    ~Region() { munmap(mapped_, size_ + kHugePage); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    char* Data() const { return data_; }
    size_t Size() const { return size_; }

  private:
    void* mapped_ = nullptr;
    char* data_ = nullptr;
    size_t size_ = 0;
};

void TouchPages(char* begin, char* end) {
    for (char* page = begin; page < end; page += kSmallPage)
        *static_cast<volatile char*>(page) = 1;
}

// Seconds for the first touch of every page of region, split over threads.
double FirstTouch(const Region& region, int threads) {
    auto start = std::chrono::steady_clock::now();
    size_t share = region.Size() / static_cast<size_t>(threads);
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(TouchPages, region.Data() + share * t, region.Data() + share * (t + 1));
    TouchPages(region.Data(), region.Data() + share);
    for (std::thread& helper : helpers)
        helper.join();
    return Seconds(start);
}

// Nanoseconds per hop of a chase through every slot of region in one random cycle (Sattolo's
// shuffle), so that each hop lands on a page the last one gives no hint of.
double RandomHopNs(const Region& region, uint64_t seed) {
    size_t slots = region.Size() / kSlot;
    std::vector<uint32_t> order(slots);
    for (size_t i = 0; i < slots; ++i)
        order[i] = static_cast<uint32_t>(i);
    std::mt19937_64 random(seed);
    for (size_t i = slots - 1; i > 0; --i)
        std::swap(order[i], order[std::uniform_int_distribution<size_t>(0, i - 1)(random)]);
    // order is one cycle: slot i leads to slot order[i].
    for (size_t i = 0; i < slots; ++i)
        *reinterpret_cast<size_t*>(region.Data() + i * kSlot) = size_t{order[i]} * kSlot;
    size_t offset = 0;
    auto start = std::chrono::steady_clock::now();
    for (size_t hop = 0; hop < kHops; ++hop)
        offset = *reinterpret_cast<const size_t*>(region.Data() + offset);
    double seconds = Seconds(start);
    if (offset == SIZE_MAX) // keeps the chase from being optimised away
        std::puts("");
    return seconds / kHops * 1e9;
}

void Report(int round, const char* memory, bool huge, int threads, double touchSeconds, long hugeKb,
            size_t size, double hopNs) {
    std::printf("{\"round\": %d, \"memory\": \"%s\", \"pages\": \"%s\", \"threads\": %d, \"touch_s\": %.4f, "
                "\"touch_gb_s\": %.3f, "
                "\"huge_mb\": %.0f",
                round, memory, huge ? "huge" : "4k", threads, touchSeconds,
                static_cast<double>(size) / touchSeconds / 1e9, static_cast<double>(hugeKb) / 1024);
    if (hopNs > 0)
        std::printf(", \"hop_ns\": %.1f", hopNs);
    std::printf("}\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    long megabytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 512;
    long rounds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 5;
    if (argc > 3 || megabytes < 4 || megabytes > 65536 || rounds < 1 || rounds > 1000) {
        std::fprintf(stderr, "Usage: %s [MB (4 to 65536, default 512)] [ROUNDS (default 5)]\n", argv[0]);
        return 2;
    }
    size_t size = static_cast<size_t>(megabytes) << 20;
    for (int round = 1; round <= rounds; ++round) {
        for (bool huge : {false, true}) {
            for (int threads : {1, 2}) {
                // Fresh: after a pause, as a program started now gets it.
                std::this_thread::sleep_for(kSettle);
                double hopNs = 0;
                {
                    long hugeBefore = AnonHugeKb();
                    Region region(size, huge);
                    double touchSeconds = FirstTouch(region, threads);
                    long hugeKb = AnonHugeKb() - hugeBefore;
                    if (threads == 1)
                        hopNs = RandomHopNs(region, static_cast<uint64_t>(round));
                    Report(round, "fresh", huge, threads, touchSeconds, hugeKb, size, hopNs);
                }
                // Reused: at once, the memory just given back.
                long hugeBefore = AnonHugeKb();
                Region region(size, huge);
                double touchSeconds = FirstTouch(region, threads);
                Report(round, "reused", huge, threads, touchSeconds, AnonHugeKb() - hugeBefore, size, 0);
            }
        }
    }
    return 0;
}
