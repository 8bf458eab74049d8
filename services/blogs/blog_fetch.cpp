#include "services/blogs/blog_fetch.h"

#include "services/blogs/api_call.h"
#include "services/blogs/blog_copies.h"
#include "services/blogs/kept_backup.h"
#include "services/blogs/v1_fetch.h"
#include "services/blogs/v2_fetch.h"
#include "services/blogs/work_folder.h"
#include "services/http/host_name.h"
#include "services/http/read_request.h"
#include "services/support/paths.h"
#include "services/support/text_ops.h"

#include <exception>
#include <new>
#include <optional>

#include <sys/stat.h>

namespace ql {
namespace {

using blogs::FetchSession;
using blogs::KeptBackup;
using blogs::WorkFolder;

// The request as one line, which the work folder's state names: a fetch goes on only with the
// same line. The key is no part of it.
std::string RequestLine(const BlogFetchRequest& request) {
    const auto number = [](const std::optional<int32_t>& value) {
        return value ? std::to_string(*value) : std::string("-");
    };
    const bool v1 = request.api == BlogApi::V1;
    std::string line = v1 ? "v1" : "v2";
    std::string host = request.host;
    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    line += " " + PercentEncode(host) + " " + PercentEncode(request.tag);
    line += " " + (v1 && !request.update ? number(request.start) : "-");
    line += " " + (v1 && !request.update ? number(request.count) : "-");
    line += !v1 && request.textPosts ? " text" : " photo";
    line += request.update ? " update" : " whole";
    if (!v1)
        line += " " + PercentEncode(request.v2Address);
    return line;
}

// What a request must give before any call is made; the host in its ASCII form.
Status CheckRequest(BlogFetchRequest& request) {
    const std::string host = TrimEx(request.host);
    if (host.empty())
        return Error{"Specify host name."};
    const Result<std::string> ascii = HostNameToAscii(host);
    if (!ascii || !IsValidHostName(ascii.Value()))
        return Error{"\"" + PrintableName(host) +
                     "\" is not a host name: use only letters, digits, '-', '.' and '_'."};
    request.host = ascii.Value();
    if (request.output.empty() || request.workFolder.empty())
        return Error{"No file was given to keep the blog's backup in."};
    if (request.api == BlogApi::V2 && request.apiKey.empty())
        return Error{"An API key is needed for API v2: give it under \"API key...\"."};
    if (request.api == BlogApi::V1 && !request.update) {
        if (request.start && *request.start < 0)
            return Error{"Start from is a post's number: 0 or more."};
        if (request.count && *request.count < 1)
            return Error{"Number of posts is at least 1."};
    }
    return {};
}

std::string NoPosts(const BlogFetchRequest& request) {
    return "Tumblr gave no " + std::string(request.textPosts && request.api == BlogApi::V2 ? "" : "photo ") +
           "posts of " + request.host +
           (request.tag.empty() ? "" : " tagged \"" + PrintableName(request.tag) + "\"") + ".";
}

Result<BlogFetchReport> Fetch(BlogFetchRequest request, const std::atomic<bool>& cancel,
                              const std::function<void(const BlogFetchProgress&)>& progress,
                              const BlogFetchClock& clock) {
    if (Status checked = CheckRequest(request); !checked)
        return checked.GetError();
    FetchSession session(request, cancel, progress, clock);
    const bool v1 = request.api == BlogApi::V1;

    std::optional<KeptBackup> kept;
    if (request.update) {
        struct stat info {};
        if (::stat(request.output.c_str(), &info) != 0)
            return Error{"There is no backup " + PrintableName(request.output) + " to update."};
        // A pipe or a device would be waited on or read without end, and is no backup anyway.
        if (!S_ISREG(info.st_mode))
            return Error{"The backup to update, " + PrintableName(request.output) + ", is not a file."};
        Result<KeptBackup> read = v1 ? blogs::ReadKeptV1Backup(request.output, cancel)
                                     : blogs::ReadKeptV2Backup(request.output, cancel);
        if (!read)
            return read.Cancelled() ? Error::Cancelled()
                                    : Error{"The backup to update can't be read: " + read.ErrorText()};
        kept = std::move(read.Value());
    }
    const KeptBackup* keptBackup = kept ? &*kept : nullptr;

    WorkFolder work(request.workFolder);
    blogs::FetchPosition start;
    if (v1 && !request.update)
        start.next = request.start.value_or(0);
    if (Status opened = work.Open(RequestLine(request), start); !opened)
        return opened.GetError();
    session.Progress().posts = work.PostCount();
    session.Progress().totalPosts = work.Position().earlierTotal + work.Position().total;

    if (Status fetched = v1 ? blogs::FetchV1Pages(session, work, keptBackup)
                            : blogs::FetchV2Pages(session, work, keptBackup);
        !fetched)
        return fetched.GetError();

    if (!kept && work.PostCount() == 0) {
        work.Remove(); // nothing to go on with
        return Error{NoPosts(request)};
    }
    // Every page is in and recorded: the backup is written from the work folder's files, which
    // a cancel or a failure leaves whole for the next fetch to write from without a call.
    work.ForgetIds();
    int64_t posts = 0;
    if (Status written = v1 ? blogs::WriteV1Backup(work, keptBackup, request.output, cancel, posts)
                            : blogs::WriteV2Backup(work, keptBackup, request.output, cancel, posts);
        !written)
        return written.Cancelled() ? session.WritingCancelled() : session.Failure(written.ErrorText());
    if (!request.infoFile.empty()) {
        // The backup is whole already; a copy whose info could not be written is listed without
        // its count and time.
        [[maybe_unused]] const Status info = WriteBlogCopyInfo(request.infoFile, posts, session.Now());
    }
    work.Remove();

    BlogFetchReport report;
    report.posts = posts;
    report.newPosts = kept ? posts - kept->posts : posts;
    report.calls = session.Progress().calls;
    report.bytes = session.Progress().bytes;
    return report;
}

} // namespace

Result<BlogFetchReport> FetchBlog(const BlogFetchRequest& request, const std::atomic<bool>& cancel,
                                  const std::function<void(const BlogFetchProgress&)>& progress,
                                  const BlogFetchClock& clock) {
    Result<BlogFetchReport> result = [&]() -> Result<BlogFetchReport> {
        try {
            return Fetch(request, cancel, progress, clock);
        } catch (const std::bad_alloc&) {
            return Error{"Not enough memory to go on fetching the blog."};
        } catch (const std::exception&) {
            // A library's own words are not the user's.
            return Error{"The blog could not be fetched."};
        }
    }();
    if (!result) {
        // A guard: whatever a library said, the key never reaches a message.
        Error error = result.GetError();
        error.text = WithoutKey(std::move(error.text), request.apiKey);
        return error;
    }
    return result;
}

bool HasUnfinishedFetch(const std::string& workFolder) {
    struct stat info {};
    const std::string state = BuildFileName(workFolder, blogs::kStateFileName);
    return ::lstat(state.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace ql
