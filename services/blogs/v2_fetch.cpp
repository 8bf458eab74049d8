/*
 * Fetches a blog's posts through the API v2 posts call and writes them out as one combined JSON
 * answer. FetchV2Pages sends each request, reads the answer back from the work folder's page file,
 * has ReadV2Page check it and pair posts with their text, and appends the new ones. The position,
 * committed after each page, carries the kind of post, the time to go on from and the counts.
 * WriteV2Backup then copies the stored text in time order, followed by the posts of a backup that
 * ReadKeptV2Backup read.
 */
#include "services/blogs/v2_fetch.h"

#include "services/blogs/post_order.h"
#include "services/files/read_to_end.h"
#include "services/http/read_request.h"
#include "services/json/v2_post.h"
#include "services/xml/xml_parse_fault.h"
#include "services/xml/xml_source.h"

#include <algorithm>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

namespace ql::blogs {
namespace {

// The posts call gives at most 20 posts a call.
constexpr size_t kPageSize = 20;
constexpr size_t kMaxPageBytes = 64 * 1024 * 1024;

std::string PageFault(const std::string& reason) {
    return "Tumblr sent a page of posts that can't be read: " + reason;
}

// The id and time of a post as the reader reads them; none for a value the reader leaves out.
std::optional<V2PagePost> ReadPost(simdjson::dom::element value) {
    V2Post post;
    if (!ReadV2Post(value, V2PostContext{}, post, nullptr))
        return std::nullopt;
    const std::optional<uint64_t> id = ParsePostId(post.id);
    if (!id)
        return std::nullopt;
    V2PagePost read;
    read.id = *id;
    read.timestamp = post.timestamp;
    return read;
}

Result<std::string> ReadPage(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Error{"Can't read " + path + "."};
    // The descriptor is closed before the result is looked at, so no return below leaks it.
    Result<std::optional<std::string>> read = ReadToEnd(fd, kMaxPageBytes);
    ::close(fd);
    if (!read)
        return Error{"Can't read " + path + ": " + read.ErrorText() + "."};
    if (!read.Value())
        return Error{"Tumblr's answer is larger than any page of posts; the fetch stops."};
    return std::move(*read.Value());
}

// limit is kPageSize, the number FetchV2Pages measures a short page against, so the two must stay
// the same. Without before, the call starts at the newest posts.
std::string PostsAddress(const BlogFetchRequest& request, const char* kind, std::optional<int64_t> before) {
    std::string address = request.v2Address;
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    address += "/v2/blog/" + PercentEncode(request.host) + "/posts/" + kind +
               "?api_key=" + PercentEncode(request.apiKey) + "&npf=true&limit=" + std::to_string(kPageSize);
    if (!request.tag.empty())
        address += "&tag=" + PercentEncode(request.tag);
    if (before)
        address += "&before=" + std::to_string(*before);
    return address;
}

} // namespace

// Goes over the text twice: the scan gives the posts' byte ranges, the parse gives their values,
// and the two are matched by place in the list. The page's view points into text, so the caller
// must keep that alive as long as the page.
Result<V2Page> ReadV2Page(std::string_view text, JsonPieceParser& parser, const std::atomic<bool>& cancel) {
    // Removed before the scan, so that the ranges count from the same start as page.text.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    V2Page page;
    page.text = text;
    Result<JsonPostRanges> scanned = ScanJsonPosts(text, &cancel, JsonScanDepth::Full);
    if (scanned.Cancelled())
        return Error::Cancelled();
    if (!scanned)
        return MakeParseError(PageFault(scanned.ErrorText()), scanned.GetError().line,
                              scanned.GetError().column);
    const JsonPostRanges& scan = scanned.Value();
    Result<simdjson::dom::element> root = parser.Parse(text, JsonRange{0, text.size()});
    if (!root)
        return Error{PageFault(root.ErrorText()), root.GetError().line, root.GetError().column};
    simdjson::dom::object response;
    simdjson::dom::array posts;
    // Unequal counts would pair posts with the wrong ranges, or index past the end of scan.posts
    // below.
    if (root.Value()["response"].get(response) != simdjson::SUCCESS ||
        response["posts"].get(posts) != simdjson::SUCCESS || posts.size() != scan.posts.size())
        return Error{"Tumblr's answer holds no page of posts."};
    page.blog = scan.blog;
    page.elements = posts.size();
    int64_t total = 0;
    if (response["total_posts"].get(total) == simdjson::SUCCESS)
        page.total = total;
    size_t k = 0;
    for (simdjson::dom::element value : posts) {
        if (std::optional<V2PagePost> post = ReadPost(value)) {
            post->range = scan.posts[k];
            page.posts.push_back(*post);
        }
        // Counts left-out elements too: with three elements and an unreadable second, the posts
        // get ranges 0 and 2.
        ++k;
    }
    return page;
}

Result<KeptBackup> ReadKeptV2Backup(const std::string& path, const std::atomic<bool>& cancel) {
    Result<std::shared_ptr<const JsonTextPosts>> index = OpenJsonTextPosts(path, &cancel, ReadOptions{});
    if (!index)
        return index.GetError();
    KeptBackup kept;
    kept.json = std::move(index.Value());
    kept.posts = static_cast<int64_t>(kept.json->Posts().size());
    JsonPieceParser parser;
    for (const PostRange& post : kept.json->Posts()) {
        Result<simdjson::dom::element> value =
            parser.Parse(kept.json->Text(), JsonRange{post.begin, post.end});
        if (!value)
            return value.GetError();
        // A post without a usable id still counts in kept.posts and is written out again, but an
        // update can't recognise it.
        if (const std::optional<V2PagePost> read = ReadPost(value.Value()))
            kept.ids.Insert(read->id);
    }
    return kept;
}

Status FetchV2Pages(FetchSession& session, WorkFolder& work, const KeptBackup* kept) {
    const BlogFetchRequest& request = session.Request();
    std::vector<const char*> kinds{"photo"};
    if (request.textPosts)
        kinds.push_back("text");
    FetchPosition position = work.Position();
    BlogFetchProgress& progress = session.Progress();
    ApiCaller caller(session, work.PagePath());
    JsonPieceParser parser;
    int32_t barren = 0; // pages in a row that brought no new post
    while (!position.done) {
        // The position can name a kind this request doesn't ask for, such as stream 1 with text
        // posts off.
        if (position.stream < 0 || static_cast<size_t>(position.stream) >= kinds.size()) {
            position.done = true;
            break;
        }
        ApiCall call;
        call.url = PostsAddress(request, kinds[static_cast<size_t>(position.stream)], position.before);
        if (Result<HttpAnswer> answer = caller.Send(call); !answer)
            return answer.AsStatus();
        Result<std::string> text = ReadPage(work.PagePath());
        if (!text)
            return session.Failure(text.ErrorText());
        Result<V2Page> read = ReadV2Page(text.Value(), parser, session.CancelFlag());
        if (!read)
            return read.Cancelled() ? session.Cancelled() : session.Failure(read.ErrorText());
        const V2Page& page = read.Value();
        if (!work.HasHead()) {
            // The head is later written as the value of "blog", so a page without a blog object
            // stores an empty one to keep the JSON whole.
            const std::string_view blog =
                page.blog.end > page.blog.begin
                    ? page.text.substr(page.blog.begin, page.blog.end - page.blog.begin)
                    : std::string_view("{}");
            if (Status saved = work.SaveHead(blog); !saved)
                return session.Failure(saved.ErrorText());
        }

        int64_t fresh = 0;
        bool reachedKept = false;
        int64_t oldest = INT64_MAX;
        for (const V2PagePost& post : page.posts) {
            // Taken over kept and held posts too, as paging follows the page's times and not what
            // was new.
            oldest = std::min(oldest, post.timestamp);
            if (kept && kept->ids.Contains(post.id)) {
                // The rest of the page is still gone through, so new posts listed after a kept one
                // aren't lost.
                reachedKept = true;
                continue;
            }
            if (work.Holds(post.id))
                continue;
            KeptPost record;
            record.id = post.id;
            record.timestamp = post.timestamp;
            if (Status appended = work.Append(
                    page.text.substr(post.range.begin, post.range.end - post.range.begin), record);
                !appended)
                return session.Failure(appended.ErrorText());
            ++fresh;
        }
        position.streamPosts += fresh;
        if (page.total)
            position.total = *page.total;

        // Measured by elements, not posts.size(): a page of 20 with one unreadable post is still
        // full and doesn't end the kind. The total counts only when this very page gave one.
        bool end =
            page.elements < kPageSize || reachedKept || (page.total && position.streamPosts >= *page.total);
        // With before at 1000 and an oldest time of 900, the next page asks for before=900; if
        // that brings nothing new, the one after asks for 899. The smaller value wins, so the time
        // asked for never moves forward.
        if (!end && fresh > 0) {
            barren = 0;
            // Posts sharing the oldest time may go on past the page: the next page starts there.
            position.before = position.before ? std::min(*position.before, oldest) : oldest;
        } else if (!end) {
            // Nothing new: posts sharing one time fill the page, so the next page starts a second
            // back. A second page in a row with nothing new means the pages do not go back.
            if (++barren > 1)
                return session.Failure("Tumblr sends the same posts again and again, so the fetch stops.");
            position.before = (position.before ? *position.before : oldest) - 1;
        }
        if (!end && position.before && *position.before <= 0)
            end = true;
        if (end) {
            barren = 0;
            // Photos ending at a total of 300 and a first text page giving 50 make a progress
            // total of 350. before is cleared below so that the next kind starts at its newest
            // post.
            position.earlierTotal += position.total;
            position.total = 0;
            position.streamPosts = 0;
            position.before.reset();
            ++position.stream;
            position.done = static_cast<size_t>(position.stream) >= kinds.size();
        }
        // Committed after the page's posts are appended, so the position never runs ahead of them.
        if (Status committed = work.Commit(position); !committed)
            return session.Failure(committed.ErrorText());
        progress.posts = work.PostCount();
        progress.totalPosts = position.earlierTotal + position.total;
        session.Report();
    }
    return {};
}

Status WriteV2Backup(WorkFolder& work, const KeptBackup* kept, const std::string& output,
                     const std::atomic<bool>& cancel, int64_t& posts) {
    Result<std::string> head = work.Head();
    if (!head)
        return head.AsStatus();
    // A post fetched and kept both is one an update wrote already before it could end.
    NewestFirst order(work, kept ? &kept->ids : nullptr, cancel);
    // Before Open the heap is empty and Next gives false at once, which would look like a folder
    // without posts.
    if (Status sorted = order.Open(); !sorted)
        return sorted;

    BackupWriter out(output, cancel);
    out.Write("{\"meta\":{\"status\":200,\"msg\":\"OK\"},\"response\":{\"blog\":");
    out.Write(head.Value());
    out.Write(",\"posts\":[\n");
    // Shared by both loops, so the first post written gets no comma, whether it was fetched or
    // kept.
    const char* separator = "";
    std::string text;
    posts = 0;
    for (KeptPost post; out.Ok(); ++posts) {
        const Result<bool> next = order.Next(post);
        if (!next || !next.Value()) {
            out.Fail(next.AsStatus());
            break;
        }
        out.Fail(work.ReadPost(post, text));
        out.Write(separator);
        out.Write(text);
        separator = ",\n";
    }
    if (kept) {
        for (const PostRange& post : kept->json->Posts()) {
            if (!out.Ok())
                break;
            out.Write(separator);
            out.Write(kept->json->Text().substr(post.begin, post.end - post.begin));
            separator = ",\n";
        }
        out.Fail(kept->json->Unchanged());
        posts += kept->posts;
    }
    // The count comes last because it is known only once the posts are written, which spares a
    // counting pass over the records.
    out.Write("\n],\"total_posts\":" + std::to_string(posts) + "}}\n");
    return out.Commit();
}

} // namespace ql::blogs
