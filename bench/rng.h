#pragma once

#include <cstdint>

namespace qlbench {

// SplitMix64: tiny, fast, and gives the same stream on every platform and library, which the
// standard distributions do not promise. Same seed, same backup, byte for byte.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}

    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, n), n > 0; the modulo bias is far below anything a benchmark notices.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
    uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }
    // True with a probability of perMille / 1000.
    bool PerMille(uint32_t perMille) { return Below(1000) < perMille; }

    template <typename T, uint32_t N> const T& Pick(const T (&items)[N]) { return items[Below(N)]; }

  private:
    uint64_t state_;
};

} // namespace qlbench
