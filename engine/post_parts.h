#pragma once

#include "engine/generation_request.h"

#include "services/messages/message.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// Where one unit of a generated text ends: a picture's markup, or a post's in the post-level
// methods. A part of a split post is cut only between units, so it never cuts a picture's or a
// link's markup.
struct UnitEnd {
    size_t end = 0;          // the byte just after the unit in its text
    uint32_t codePoints = 0; // the unit's length in Unicode code points
    bool opensPost = false;  // the first unit of its post
    uint32_t pictures = 1;   // what the unit counts for in a split by pictures (a template's post:
                             // the pictures it writes)
};

// The text of one half of a walk and its units, in order; the units cover the whole text.
struct WrittenHalf {
    std::string_view text;
    std::span<const UnitEnd> units;
};

// How a post is split: split_post::Pictures or Characters, and the limit; and whether a unit is a
// post (the post-level methods, whose units are links) rather than a picture.
struct SplitRule {
    int32_t kind = 0;
    int32_t limit = 0;
    bool unitsArePosts = false;
};

// Gives a part's content its method's frame, as the whole text gets it: trimmed where the method
// trims, then wrapped. Its length must not depend on the content. A big post's parts are framed
// on two threads at once.
using PartFrame = std::function<void(std::string&)>;

// The number of Unicode code points of UTF-8 text (every byte that is not a continuation byte).
size_t CountCodePoints(std::string_view text);

// Cuts the halves' units, in order, into parts of at most rule.limit pictures or characters,
// each given its frame. A character limit counts the whole part, frame included, in code points.
// A unit that does not fit the limit on its own makes a part of its own, and one note in notes
// says how many did. No unit at all makes one part: the frame alone, as the unsplit post is.
std::vector<PostPart> CutIntoParts(std::span<const WrittenHalf> halves, SplitRule rule,
                                   const PartFrame& frame, bool trimmed, std::vector<Message>& notes);

} // namespace ql
