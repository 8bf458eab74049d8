#include "services/json/json_step_over.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ql {
namespace {

constexpr uint64_t kEvenBits = 0x5555555555555555;
constexpr uint64_t kOddBits = ~kEvenBits;
constexpr uint64_t kBlock = 64;
// How far ahead of the step its bytes are asked for: a mapped file's next page, which the
// processor does not fetch ahead by itself.
constexpr uint64_t kFetchAhead = 4096;

// The bytes of a block of 64 that the step looks at, a bit each: bit i for the block's byte i.
struct BlockMasks {
    uint64_t backslash = 0;
    uint64_t quote = 0;
    uint64_t open = 0;  // { and [
    uint64_t close = 0; // } and ]
};

// The masks of count bytes from at (at most 64), one byte at a time; the bits past them stay
// clear. Serves the text's last, short block, and whole blocks where SSE2 is missing.
BlockMasks ScalarMasks(const char* at, uint64_t count) {
    BlockMasks masks;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t bit = uint64_t{1} << i;
        switch (at[i]) {
        case '\\':
            masks.backslash |= bit;
            break;
        case '"':
            masks.quote |= bit;
            break;
        case '{':
        case '[':
            masks.open |= bit;
            break;
        case '}':
        case ']':
            masks.close |= bit;
            break;
        default:
            break;
        }
    }
    return masks;
}

#if defined(__SSE2__)
// The masks of 64 bytes from at, 16 at a time.
BlockMasks Masks64(const char* at) {
    BlockMasks masks;
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i fold = _mm_set1_epi8(0x20); // [ and ] become { and }; nothing else does
    for (int lane = 0; lane < 4; ++lane) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * lane));
        const __m128i folded = _mm_or_si128(bytes, fold);
        const auto bits = [&](__m128i same) {
            return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(same))) << (16 * lane);
        };
        masks.backslash |= bits(_mm_cmpeq_epi8(bytes, backslash));
        masks.quote |= bits(_mm_cmpeq_epi8(bytes, quote));
        masks.open |= bits(_mm_cmpeq_epi8(folded, open));
        masks.close |= bits(_mm_cmpeq_epi8(folded, close));
    }
    return masks;
}
#else
BlockMasks Masks64(const char* at) {
    return ScalarMasks(at, kBlock);
}
#endif

// The bytes of a block that a backslash escapes: each one after a run of backslashes of odd
// length. carried is 1 when the block before ended with an escaping backslash (its first byte
// is escaped), and is set so for the next block.
uint64_t Escaped(uint64_t backslash, uint64_t& carried) {
    const uint64_t escapedFirst = carried;
    if (backslash == 0) {
        carried = 0;
        return escapedFirst;
    }
    const uint64_t runs = backslash & ~escapedFirst; // an escaped backslash begins no run
    const uint64_t starts = runs & ~(runs << 1);
    // Adding a run's first bit to the run carries through it to the byte after it; the run's
    // length is odd when that byte and the run's start differ in parity.
    const uint64_t afterEvenStarts = runs + (starts & kEvenBits);
    const uint64_t afterOddStarts = runs + (starts & kOddBits);
    // A run from an odd start that reaches the block's end carries out: it escapes the next
    // block's first byte (one from an even start has even length there).
    carried = afterOddStarts < runs ? 1 : 0;
    return escapedFirst | (((afterEvenStarts & kOddBits) | (afterOddStarts & kEvenBits)) & ~runs);
}

// Bit i set when an odd number of bits up to and including i are set in bits.
uint64_t PrefixXor(uint64_t bits) {
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

Error NotStepped(const char* why) {
    return Error{std::string("A quick step over JSON stopped: ") + why};
}

} // namespace

Result<uint64_t> StepOverJson(std::string_view text, uint64_t open, int depth, int maxDepth) {
    const char* const data = text.data();
    const uint64_t size = text.size();
    uint64_t escapedCarry = 0;
    uint64_t inStringCarry = 0; // all ones when the block before ended inside a string
    int64_t level = 0;          // brackets open
    for (uint64_t at = open; at < size; at += kBlock) {
        if (size - at > kFetchAhead)
            __builtin_prefetch(data + at + kFetchAhead);
        const uint64_t count = std::min(size - at, kBlock);
        const BlockMasks masks = count == kBlock ? Masks64(data + at) : ScalarMasks(data + at, count);
        const uint64_t escaped = Escaped(masks.backslash, escapedCarry);
        // Set from each string's opening quote up to, not including, its closing one.
        const uint64_t inString = PrefixXor(masks.quote & ~escaped) ^ inStringCarry;
        inStringCarry = inString >> 63 ? ~uint64_t{0} : 0;
        const uint64_t opens = masks.open & ~inString;
        const uint64_t closes = masks.close & ~inString;
        const uint64_t strays = masks.backslash & ~inString;
        if ((opens | closes | strays) == 0)
            continue; // all in strings, or between them
        const int openCount = std::popcount(opens);
        const int closeCount = std::popcount(closes);
        if (strays == 0 && level > closeCount && depth + level + openCount <= maxDepth) {
            level += openCount - closeCount; // neither closes the value nor nests too deeply
            continue;
        }
        for (uint64_t bits = opens | closes | strays; bits != 0; bits &= bits - 1) {
            const uint64_t bit = bits & (~bits + 1);
            if (bit & strays)
                return NotStepped("a backslash outside strings");
            if (bit & opens) {
                if (depth + level >= maxDepth)
                    return NotStepped("nested too deeply");
                ++level;
            } else if (--level == 0) {
                return at + static_cast<uint64_t>(std::countr_zero(bits)) + 1;
            }
        }
    }
    return NotStepped("the text ends first");
}

} // namespace ql
