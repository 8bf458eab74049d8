#pragma once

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
struct JsonPostScan {
    bool ok = false;
    bool cancelled = false;
    std::string fault;   // why the text is not JSON, when not ok
    uint64_t offset = 0; // where the fault is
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
// between posts.
JsonPostScan ScanJsonPosts(std::string_view text, const std::atomic<bool>* cancel = nullptr,
                           JsonScanDepth depth = JsonScanDepth::Full);

} // namespace ql
