#pragma once

#include "services/backup/post_index.h"
#include "services/support/result.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// API v2 posts as the index of a v1 read document: where each post lies, newest first, in the v1
// text written for them (or, read in place, in the JSON text itself).
struct V2Backup {
    // <tumblr><posts>...</posts></tumblr>, in pieces where the posts were read in parts at once:
    // the pieces of rest follow xml, each the one before, and a post range past xml's end lies in
    // one of them. The photo posts lie in the text in the order they were read; the others are
    // listed with an empty range, as nothing generates from them.
    std::string xml;
    std::vector<std::string> rest;
    std::vector<PostRange> posts;          // every post of the text, newest first
    uint64_t textPostsWithPictures = 0;    // text posts with pictures read as text posts
    std::vector<std::string> skippedFiles; // the files of a folder left out, with why; printable names
    std::vector<std::string> postsLeftOut; // posts left out for an id that is no whole number, named
};

// Whether a text (past any byte-order mark) is JSON rather than XML: its first non-blank
// character opens an object or a list.
bool LooksLikeJson(std::string_view text);

// Whether the path is a file whose text (past its byte-order mark) opens as JSON, and is read as
// API v2 JSON.
bool IsJsonFile(const std::string& path);

// Reads the posts of one JSON text: a posts or likes response, a bare response, a list of posts
// or one post. A text that is not JSON, or holds no post, is refused: the error's text is the
// reason, its line and column the fault's place where it has one. Nothing of the text is needed
// after: where it is a file's mapping, its pages are let go as the posts are read.
Result<V2Backup> ReadV2Text(std::string_view text, const ReadOptions& options,
                            const std::atomic<bool>* cancel);

// Reads the posts of one JSON text as ReadV2Text does, but leaves them where they lie, for a caller
// that writes them out again as they are: the posts' ranges are of the text as given (its
// byte-order mark included), xml and rest stay empty, and the text, which must outlive their use,
// is not let go.
Result<V2Backup> ReadV2TextInPlace(std::string_view text, const ReadOptions& options,
                                   const std::atomic<bool>* cancel);

// Reads the post files of a backup folder: FOLDER/json/*.json when that folder exists, else
// FOLDER/*.json. A file that is not JSON or holds no post is left out and named; a folder with
// no post at all is refused.
Result<V2Backup> ReadV2Folder(const std::string& folder, const ReadOptions& options,
                              const std::atomic<bool>* cancel);

} // namespace ql
