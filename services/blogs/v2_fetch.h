#pragma once

#include "services/blogs/api_call.h"
#include "services/blogs/kept_backup.h"
#include "services/blogs/work_folder.h"
#include "services/json/json_piece_parser.h"
#include "services/json/json_post_scan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql::blogs {

// One post of a page: where its JSON lies in the page's text, its id and its time.
struct V2PagePost {
    JsonRange range;
    uint64_t id = 0;
    int64_t timestamp = 0;
};

// What a posts call's answer holds.
struct V2Page {
    std::string_view text;         // the answer past any byte-order mark; the ranges lie in it
    JsonRange blog;                // the response's blog object; empty when there is none
    size_t elements = 0;           // the elements of the posts list, posts or not
    std::vector<V2PagePost> posts; // the posts with a usable id, in the page's order
    std::optional<int64_t> total;  // the response's total_posts
};

// Reads a posts call's answer ({"meta":...,"response":{"blog":...,"posts":[...],...}}): the JSON
// is checked as the reader checks it, and each post is read for its id and time as the reader
// reads them. A fault is said in our words, with its place.
Result<V2Page> ReadV2Page(std::string_view text, JsonPieceParser& parser, const std::atomic<bool>& cancel);

// The ids of an API v2 backup's posts, and the backup.
Result<KeptBackup> ReadKeptV2Backup(const std::string& path, const std::atomic<bool>& cancel);

// Fetches the pages of 20 of each kind of post asked for (photo posts, then text posts) from where
// the work folder stands, paging back in time by before=, each page's new posts appended to the
// work folder; a kind ends with a short page, at its total_posts, or for an update at a kept post.
Status FetchV2Pages(FetchSession& session, WorkFolder& work, const KeptBackup* kept);

// Writes one combined posts response: the first page's blog, the posts fetched newest first (by
// time, then id; put in that order on disk, NewestFirst), then those kept, and their count as
// total_posts. A cancel stops the writing and leaves output as it was, with a cancelled error.
Status WriteV2Backup(WorkFolder& work, const KeptBackup* kept, const std::string& output,
                     const std::atomic<bool>& cancel, int64_t& posts);

} // namespace ql::blogs
