#include "engine/post_parts.h"

#include "engine/generation_settings.h"

#include "services/support/memory_ahead.h"
#include "services/support/two_parts.h"

#include <algorithm>
#include <cstring>

namespace ql {
namespace {

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The units of all halves by one running index.
class AllUnits {
  public:
    explicit AllUnits(std::span<const WrittenHalf> halves) : halves_(halves) {
        for (const WrittenHalf& half : halves)
            count_ += half.units.size();
    }
    size_t Count() const { return count_; }

    struct Place {
        size_t half;
        size_t unit;
    };
    Place Locate(size_t index) const {
        size_t half = 0;
        while (index >= halves_[half].units.size()) {
            index -= halves_[half].units.size();
            ++half;
        }
        return {half, index};
    }
    const UnitEnd& Unit(Place at) const { return halves_[at.half].units[at.unit]; }
    // The bytes of units [fromUnit, toUnit] of a half's text.
    std::string_view Span(size_t half, size_t fromUnit, size_t toUnit) const {
        const WrittenHalf& written = halves_[half];
        const size_t start = fromUnit == 0 ? 0 : written.units[fromUnit - 1].end;
        return written.text.substr(start, written.units[toUnit].end - start);
    }
    std::string_view Text(Place at) const { return Span(at.half, at.unit, at.unit); }
    size_t UnitsIn(size_t half) const { return halves_[half].units.size(); }

  private:
    std::span<const WrittenHalf> halves_;
    size_t count_ = 0;
};

// The line ends a trim takes off the front and the back of a unit's text (ASCII: one code point
// each). Counted within the unit, they never take more than a part's real trim, so a part is never
// longer than measured.
size_t LeadingLineEnds(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && IsLineEnd(text[n]))
        ++n;
    return n;
}
size_t TrailingLineEnds(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && IsLineEnd(text[text.size() - 1 - n]))
        ++n;
    return n;
}

// Units [from, to) of the running index.
struct UnitRange {
    size_t from = 0;
    size_t to = 0;
};

// The part's bytes in each half it takes units of, from its first unit there to its last; f(bytes).
template <typename F> void ForEachPiece(const AllUnits& units, UnitRange range, F&& f) {
    if (range.from == range.to)
        return;
    const AllUnits::Place first = units.Locate(range.from);
    const AllUnits::Place last = units.Locate(range.to - 1);
    for (size_t half = first.half; half <= last.half; ++half) {
        const size_t fromUnit = half == first.half ? first.unit : 0;
        const size_t toUnit = half == last.half ? last.unit : units.UnitsIn(half) - 1;
        f(units.Span(half, fromUnit, toUnit));
    }
}

// What a frame puts around any content, when it only puts the same text before and after it (as
// every method's does): the parts are then written in one pass, with no second move of each for
// the text before it. Found by framing two markers.
struct FrameShape {
    bool plain = false;
    std::string before;
    std::string after;
};

FrameShape ShapeOf(const PartFrame& frame, std::string_view empty) {
    std::string marked = "\x01";
    frame(marked);
    const size_t at = marked.find('\x01');
    if (at == std::string::npos || marked.find('\x01', at + 1) != std::string::npos)
        return {};
    FrameShape shape{true, marked.substr(0, at), marked.substr(at + 1)};
    std::string other = "\x02x\x02";
    frame(other);
    if (other != shape.before + "\x02x\x02" + shape.after || empty != shape.before + shape.after)
        return {};
    return shape;
}

// The part's content, its units' bytes in order, framed, into part (whose room is reserved).
void MakePart(const AllUnits& units, UnitRange range, const PartFrame& frame, const FrameShape& shape,
              bool trimmed, PostPart& part) {
    std::string& text = part.text;
    const size_t start = shape.plain ? shape.before.size() : 0;
    if (shape.plain)
        text += shape.before;
    if (range.from < range.to) {
        const AllUnits::Place first = units.Locate(range.from);
        ForEachPiece(units, range, [&](std::string_view piece) { text += piece; });
        for (size_t index = range.from; index < range.to; ++index)
            part.itemCount += units.Unit(units.Locate(index)).opensPost ? 1 : 0;
        if (!units.Unit(first).opensPost)
            ++part.itemCount; // its post began in the part before
        for (size_t index = range.from; index < range.to; ++index)
            part.pictureCount += static_cast<int32_t>(units.Unit(units.Locate(index)).pictures);
    }
    if (!shape.plain) {
        frame(text);
        return;
    }
    if (trimmed) { // as the frame's own trim would: the content's line ends at both ends
        size_t lead = start;
        while (lead < text.size() && IsLineEnd(text[lead]))
            ++lead;
        text.erase(start, lead - start);
        while (text.size() > start && IsLineEnd(text.back()))
            text.pop_back();
    }
    text += shape.after;
}

// Maps the fresh pages of the parts' room in a few calls instead of a page fault each. Rooms taken
// one after the other lie one after the other, a heap header apart: each run of them is mapped as
// one range, and nothing outside them.
void MapRoomNow(const std::vector<PostPart>& parts) {
    constexpr size_t kHeaderRoom = 64;
    const char* runStart = nullptr;
    const char* runEnd = nullptr;
    for (const PostPart& part : parts) {
        const char* start = part.text.data();
        if (runStart && (start < runEnd || start > runEnd + kHeaderRoom)) {
            MapPagesNow(runStart, static_cast<size_t>(runEnd - runStart), PageUse::Writing);
            runStart = nullptr;
        }
        if (!runStart)
            runStart = start;
        runEnd = start + part.text.capacity() + 1; // the room ends after its terminating NUL
    }
    if (runStart)
        MapPagesNow(runStart, static_cast<size_t>(runEnd - runStart), PageUse::Writing);
}

std::string OversizedNote(size_t count, SplitRule rule) {
    if (rule.kind == split_post::Pictures) // only a template's post can hold more than one
        return std::to_string(count) + (count == 1 ? " post holds" : " posts hold") +
               " more pictures than the split limit of " + std::to_string(rule.limit) + ": " +
               (count == 1 ? "it makes a part" : "each makes a part") + " of its own.";
    const char* unit = rule.unitsArePosts ? "link" : "picture";
    return std::to_string(count) + " " + unit + (count == 1 ? " is" : "s are") +
           " longer than the split limit of " + std::to_string(rule.limit) +
           " characters: " + (count == 1 ? "it makes a part" : "each makes a part") + " of its own.";
}

} // namespace

size_t CountCodePoints(std::string_view text) {
    // Eight bytes at a time: a continuation byte has its top bit set and the next one clear.
    constexpr uint64_t kTopBits = 0x8080808080808080u;
    constexpr uint64_t kEveryByte = 0x0101010101010101u;
    size_t continuations = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        const uint64_t marks = word & ~(word << 1) & kTopBits;
        continuations += static_cast<size_t>(((marks >> 7) * kEveryByte) >> 56);
    }
    for (; i < text.size(); ++i)
        continuations += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 ? 1 : 0;
    return text.size() - continuations;
}

std::vector<PostPart> CutIntoParts(std::span<const WrittenHalf> halves, SplitRule rule,
                                   const PartFrame& frame, bool trimmed, std::vector<Message>& notes) {
    const AllUnits units(halves);
    const auto limit = static_cast<size_t>(std::max(rule.limit, 1));
    const bool byCharacters = rule.kind == split_post::Characters;
    std::string empty;
    frame(empty);
    const size_t frameLength = CountCodePoints(empty);
    const size_t frameBytes = empty.size();
    const FrameShape shape = ShapeOf(frame, empty);

    // A part of units [from, last] whose units have these code points, as long as it is written.
    auto partLength = [&](size_t from, size_t last, size_t codePoints) {
        if (!trimmed)
            return frameLength + codePoints;
        const std::string_view first = units.Text(units.Locate(from));
        const size_t lead = LeadingLineEnds(first);
        size_t trail = TrailingLineEnds(units.Text(units.Locate(last)));
        if (from == last)
            trail = std::min(trail, first.size() - lead);
        return frameLength + codePoints - lead - trail;
    };

    std::vector<UnitRange> ranges;
    size_t from = 0;
    size_t codePoints = 0; // of the units of the part being filled
    size_t pictures = 0;   // the same, in pictures
    size_t oversized = 0;
    for (size_t index = 0; index < units.Count(); ++index) {
        const UnitEnd& unit = units.Unit(units.Locate(index));
        const size_t unitLength = unit.codePoints;
        if (index > from) {
            const bool over = byCharacters ? partLength(from, index, codePoints + unitLength) > limit
                                           : pictures + unit.pictures > limit;
            if (over) {
                ranges.push_back({from, index});
                from = index;
                codePoints = 0;
                pictures = 0;
            }
        }
        codePoints += unitLength;
        pictures += unit.pictures;
        if (index == from &&
            (byCharacters ? partLength(index, index, unitLength) > limit : unit.pictures > limit))
            ++oversized;
    }
    ranges.push_back({from, units.Count()});
    if (oversized > 0)
        notes.push_back({OversizedNote(oversized, rule), MessageStyle::Information, ""});

    // The parts' texts are fresh memory, as large as the whole post: on a big post they are
    // written on two cores. Their room is taken here, on one thread: a second thread's own heap
    // would grow a few pages at a time, one system call each.
    std::vector<PostPart> parts(ranges.size());
    size_t bytes = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        size_t partBytes = frameBytes;
        ForEachPiece(units, ranges[i], [&](std::string_view piece) { partBytes += piece.size(); });
        parts[i].text.reserve(partBytes);
        bytes += partBytes;
    }
    const bool big = SplitPaysForText(bytes) && ranges.size() > 1;
    if (big)
        MapRoomNow(parts);
    const size_t middle = ranges.size() / 2;
    auto make = [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i)
            MakePart(units, ranges[i], frame, shape, trimmed, parts[i]);
        return Status();
    };
    (void)RunInTwo(
        big, [&] { return make(0, middle); }, [&] { return make(middle, ranges.size()); });
    return parts;
}

} // namespace ql
