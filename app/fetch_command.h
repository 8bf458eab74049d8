#pragma once

#include "services/blogs/blog_fetch.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace ql {

// The arguments of a whole-blog fetch from the command line, after "--fetch".
inline constexpr const char* kFetchSynopsis =
    "--fetch HOST [--tag TAG] [--api v1|v2] [--update] [--text-posts] OUT";

// Where a batch fetch takes the API v2 key from before it asks the keyring. The key is never
// taken from the command line, where every user of the machine can read it.
inline constexpr const char* kApiKeyVariable = "QUIVERLEAF_TUMBLR_API_KEY";

// The whole-blog fetch that a batch fetch runs: FetchBlog (services/blogs/blog_fetch.h) in the
// program, a stand-in in tests.
using BlogFetcher =
    std::function<Result<BlogFetchReport>(const BlogFetchRequest& request, const std::atomic<bool>& cancel,
                                          const std::function<void(const BlogFetchProgress&)>& progress)>;

// The usage line of the fetch, for the help and for wrong arguments.
std::string FetchUsageText(const std::string& programPath);

// Where a fetch into output keeps what it fetched so far: the hidden folder
// ".NAME.fetch" beside output's file NAME.
std::string FetchWorkFolder(const std::string& output);

// "--fetch HOST [--tag TAG] [--api v1|v2] [--update] [--text-posts] OUT" (the options in any
// order, OUT last): fetches the blog HOST (only its posts tagged TAG) through API v1 (the
// default) or v2 into the backup OUT with fetch, through the stored proxy; API v2 with the key
// of QUIVERLEAF_TUMBLR_API_KEY or else the keyring's, to the stored "API v2 Address". --update
// adds the posts newer than those OUT holds. While standard error is a terminal, one line there
// tells the progress; SIGINT (Ctrl+C) cancels, keeping what was fetched (a second one ends the
// program at once). Prints a summary on standard output, a failure on standard error. Returns
// the exit status: 0 done, 1 the fetch failed or was cancelled, 2 wrong arguments (a reason and
// the usage line). fetchArguments are those after "--fetch".
int RunFetchCommand(const std::vector<std::string>& fetchArguments, const std::string& programPath,
                    const BlogFetcher& fetch);

} // namespace ql
