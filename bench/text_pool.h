#pragma once

#include "bench/rng.h"

#include <string>
#include <string_view>

namespace qlbench {

// The word the benchmark searches for. The pools below never contain it; the writer plants it
// in about 4% of captions and 4% of tag lists, so roughly 8% of photo posts match.
inline constexpr std::string_view kSearchWord = "autumn";

// Random text shaped like what people write on their blogs: mostly English, now and then a
// Cyrillic, accented or CJK word. All functions append to out.
void AppendSentence(Rng& rng, std::string& out, uint32_t minWords, uint32_t maxWords);
// An HTML caption: one paragraph, or several for a "several lines" caption; sometimes a link
// or bold words, sometimes the search word.
void AppendCaption(Rng& rng, std::string& out);
// One tag ("cats", "black and white", "кошки", ...).
std::string_view RandomTag(Rng& rng);
// A lower-case slug from a few words ("quiet-morning-light").
void AppendSlug(Rng& rng, std::string& out);
// A name as people pick them ("blue-fox-77").
void AppendUserName(Rng& rng, std::string& out);

} // namespace qlbench
