#pragma once

#include "services/blogs/api_call.h"
#include "services/blogs/kept_backup.h"
#include "services/blogs/work_folder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ql::blogs {

// What a read call's page tells besides its posts.
struct V1PageHead {
    std::string tumblelog;        // the tumblelog element, written out again ("" when none)
    std::optional<int64_t> total; // the total of the posts element that holds the posts
};

// Reads the head of a checked page: the text before its first post (postsBegin; the whole text
// when it has none), where the posts element still open there is closed for the parse.
Result<V1PageHead> ReadV1PageHead(std::string_view text, std::optional<uint64_t> postsBegin);

// The ids of an API v1 backup's posts, and the backup.
Result<KeptBackup> ReadKeptV1Backup(const std::string& path, const std::atomic<bool>& cancel);

// Fetches the read call's pages of 50 from where the work folder stands until the blog's total
// (or the request's count, or for an update a kept post) is reached, each page's new posts
// appended to the work folder.
Status FetchV1Pages(FetchSession& session, WorkFolder& work, const KeptBackup* kept);

// Writes the API v1 backup: the declaration, the tumblr element with the first page's tumblelog,
// the posts fetched (then those kept), and the count of them in the posts element. The records
// are read from the work folder twice, to count and to write. A cancel stops the writing and
// leaves output as it was, with a cancelled error.
Status WriteV1Backup(WorkFolder& work, const KeptBackup* kept, const std::string& output,
                     const std::atomic<bool>& cancel, int64_t& posts);

} // namespace ql::blogs
