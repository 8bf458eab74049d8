#include "engine/post_parts.h"

#include "engine/generation_settings.h"

#include "services/support/two_parts.h"

#include <algorithm>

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

// The part's content, its units' bytes in order, framed.
PostPart MakePart(const AllUnits& units, UnitRange range, const PartFrame& frame) {
    PostPart part;
    if (range.from < range.to) {
        const AllUnits::Place first = units.Locate(range.from);
        const AllUnits::Place last = units.Locate(range.to - 1);
        // The part's bytes in each half it takes units of: from its first unit there to its last.
        auto piece = [&](size_t half) {
            const size_t fromUnit = half == first.half ? first.unit : 0;
            const size_t toUnit = half == last.half ? last.unit : units.UnitsIn(half) - 1;
            return units.Span(half, fromUnit, toUnit);
        };
        size_t bytes = 0;
        for (size_t half = first.half; half <= last.half; ++half)
            bytes += piece(half).size();
        part.text.reserve(bytes + 64);
        for (size_t half = first.half; half <= last.half; ++half)
            part.text += piece(half);
        for (size_t index = range.from; index < range.to; ++index)
            part.itemCount += units.Unit(units.Locate(index)).opensPost ? 1 : 0;
        if (!units.Unit(first).opensPost)
            ++part.itemCount; // its post began in the part before
        part.pictureCount = static_cast<int32_t>(range.to - range.from);
    }
    frame(part.text);
    return part;
}

std::string OversizedNote(size_t count, SplitRule rule) {
    const char* unit = rule.unitsArePosts ? "link" : "picture";
    return std::to_string(count) + " " + unit + (count == 1 ? " is" : "s are") +
           " longer than the split limit of " + std::to_string(rule.limit) +
           " characters: " + (count == 1 ? "it makes a part" : "each makes a part") + " of its own.";
}

} // namespace

size_t CountCodePoints(std::string_view text) {
    size_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

std::vector<PostPart> CutIntoParts(std::span<const WrittenHalf> halves, SplitRule rule,
                                   const PartFrame& frame, bool trimmed, std::vector<Message>& notes) {
    const AllUnits units(halves);
    const auto limit = static_cast<size_t>(std::max(rule.limit, 1));
    const bool byCharacters = rule.kind == split_post::Characters;
    std::string empty;
    frame(empty);
    const size_t frameLength = CountCodePoints(empty);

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
    size_t oversized = 0;
    for (size_t index = 0; index < units.Count(); ++index) {
        const size_t unitLength = units.Unit(units.Locate(index)).codePoints;
        if (index > from) {
            const bool over = byCharacters ? partLength(from, index, codePoints + unitLength) > limit
                                           : index - from + 1 > limit;
            if (over) {
                ranges.push_back({from, index});
                from = index;
                codePoints = 0;
            }
        }
        codePoints += unitLength;
        if (byCharacters && index == from && partLength(index, index, unitLength) > limit)
            ++oversized;
    }
    ranges.push_back({from, units.Count()});
    if (oversized > 0)
        notes.push_back({OversizedNote(oversized, rule), MessageStyle::Information, ""});

    // The parts' texts are fresh memory, as large as the whole post: on a big post they are
    // written on two cores.
    std::vector<PostPart> parts(ranges.size());
    size_t bytes = 0;
    for (const WrittenHalf& half : halves)
        bytes += half.text.size();
    const size_t middle = ranges.size() / 2;
    auto make = [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i)
            parts[i] = MakePart(units, ranges[i], frame);
        return Status();
    };
    (void)RunInTwo(
        SplitPaysForText(bytes) && ranges.size() > 1, [&] { return make(0, middle); },
        [&] { return make(middle, ranges.size()); });
    return parts;
}

} // namespace ql
