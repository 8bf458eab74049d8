#pragma once

#include "services/blogs/blog_fetch.h"
#include "services/support/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ql {

// The kept copies of blogs: one folder each below the data folder's "Blogs", named for the
// blog's host, its tag and the API it was fetched with, holding the backup, the work folder of
// an unfinished fetch and an info file with the posts count and the time of the last fetch.

// dataFolder/Blogs/NAME, where NAME is the host (ASCII letters in lower case), " #" and the
// percent-encoded tag when there is one, and " (v1)" or " (v2)". A character a host name does not
// hold is percent-encoded too, as is a leading dot, so that the name stays one folder.
std::string BlogCopyFolder(const std::string& dataFolder, const std::string& host, const std::string& tag,
                           BlogApi api);
// The backup in a copy's folder: "posts.xml" (API v1) or "posts.json" (API v2).
std::string BlogCopyBackup(const std::string& folder, BlogApi api);
// The work folder of the copy's fetches.
std::string BlogCopyWorkFolder(const std::string& folder);
// The info file that a finished fetch writes (BlogFetchRequest::infoFile).
std::string BlogCopyInfoFile(const std::string& folder);

// Writes a copy's info file atomically: the posts its backup holds and the time (Unix seconds).
Status WriteBlogCopyInfo(const std::string& infoFile, int64_t posts, int64_t updated);

// One kept copy as its folder tells it.
struct BlogCopy {
    std::string host;
    std::string tag; // "" for the whole blog
    BlogApi api = BlogApi::V1;
    std::string folder;
    std::string backup;      // the backup's path; "" while the copy has none yet
    int64_t posts = -1;      // the posts of the backup; -1 when its info file does not tell
    int64_t updated = 0;     // when the last fetch finished (Unix seconds); 0 when not told
    bool unfinished = false; // a fetch stopped before it ended and waits to go on
};

// The kept copies below dataFolder, by host, tag and API: the folders named as BlogCopyFolder
// names them (nothing else, links included, is followed) that hold a backup or an unfinished
// fetch. A missing or damaged info file leaves posts and updated unknown.
std::vector<BlogCopy> ListBlogCopies(const std::string& dataFolder);

} // namespace ql
