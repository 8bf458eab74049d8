#pragma once

#include "services/support/result.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// Where a value lies in a JSON text: bytes from begin up to, not including, end.
struct JsonRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// What one pass over a JSON text found: where the values that may be posts lie, and the
// response's blog object. The pass checks the whole text's syntax (strings, escapes, numbers,
// literals, nesting); the bytes inside strings are checked as UTF-8 when each piece is parsed.
struct JsonPostRanges {
    // The elements of the posts list ("posts" or "liked_posts", at the top or in "response"),
    // the elements of a top-level array, or the top-level object itself when it holds no list.
    std::vector<JsonRange> posts;
    JsonRange blog; // the response's "blog" object; empty when there is none
    // Whether the objects and lists inside the posts were checked; when not (a quick scan), the
    // posts must each be parsed by a checking parser, and a failure there scanned again in full.
    bool postsChecked = true;
};

// How much of the text a scan checks.
enum class JsonScanDepth {
    Full,  // every byte's syntax
    Quick, // all but the objects and lists inside posts, which are stepped over by their
           // brackets and quotes alone, unchecked; a scan that fails is done in full
};

// Scans text (UTF-8, past any byte-order mark). The cancel flag (may be null) is looked at
// between posts; once seen, the scan fails with Error::Cancelled(). A text that is not JSON
// fails with why as the error's text ("Expected ',' or ']'") and the 1-based line and column
// (in characters) of the fault.
Result<JsonPostRanges> ScanJsonPosts(std::string_view text, const std::atomic<bool>* cancel = nullptr,
                                     JsonScanDepth depth = JsonScanDepth::Full);

} // namespace ql
