#include "services/blogs/v1_fetch.h"

#include "services/http/read_request.h"
#include "services/xml/xml_post_reader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>

namespace ql::blogs {
namespace {

// The read call gives at most 50 posts a call.
constexpr int64_t kPageSize = 50;
// A page without posts is parsed whole for its head only when it is this small.
constexpr size_t kMaxHeadParse = 4 * 1024 * 1024;
// How many records are counted between two looks at the cancel flag.
constexpr uint32_t kRecordsPerLook = 4096;

// A post's id attribute as a number; none when it has none that is a number.
std::optional<uint64_t> PostId(XmlPostReader& reader, std::string_view text) {
    Result<XmlNode> post = reader.Read(text);
    if (!post)
        return std::nullopt;
    return ParsePostId(post.Value().Raw().node().attribute("id").value());
}

std::string PageFault(const Error& error) {
    return "Tumblr sent a page of posts that can't be read: " + error.text;
}

} // namespace

Result<V1PageHead> ReadV1PageHead(std::string_view text, std::optional<uint64_t> postsBegin) {
    V1PageHead head;
    std::string piece(text.substr(0, postsBegin ? static_cast<size_t>(*postsBegin) : text.size()));
    if (!postsBegin && piece.size() > kMaxHeadParse)
        return head;
    // The first post's parent is a posts element of the root: both are open where it begins.
    if (postsBegin)
        piece += "</posts></tumblr>";
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(
        piece.data(), piece.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed)
        return Error{"Tumblr sent a page of posts whose head can't be read."};
    const pugi::xml_node root = document.document_element();
    if (const pugi::xml_node tumblelog = root.child("tumblelog")) {
        struct Text final : pugi::xml_writer {
            std::string bytes;
            void write(const void* data, size_t size) override {
                bytes.append(static_cast<const char*>(data), size);
            }
        } out;
        tumblelog.print(out, "", pugi::format_raw, pugi::encoding_utf8);
        head.tumblelog = std::move(out.bytes);
    }
    pugi::xml_node posts = postsBegin ? root.last_child() : root.child("posts");
    while (postsBegin && posts && std::string_view(posts.name()) != "posts")
        posts = posts.previous_sibling();
    if (posts) {
        const std::string_view total = posts.attribute("total").value();
        if (const std::optional<uint64_t> number = ParsePostId(total); number && *number <= INT64_MAX)
            head.total = static_cast<int64_t>(*number);
    }
    return head;
}

Result<KeptBackup> ReadKeptV1Backup(const std::string& path, const std::atomic<bool>& cancel) {
    Result<std::shared_ptr<const XmlPostIndex>> index = OpenXmlBackup(path, &cancel);
    if (!index)
        return index.GetError();
    KeptBackup kept;
    kept.xml = std::move(index.Value());
    kept.posts = static_cast<int64_t>(kept.xml->Posts().size());
    XmlPostReader reader;
    for (const PostRange& post : kept.xml->Posts())
        if (const std::optional<uint64_t> id = PostId(reader, kept.xml->PostText(post)))
            kept.ids.Insert(*id);
    return kept;
}

Status FetchV1Pages(FetchSession& session, WorkFolder& work, const KeptBackup* kept) {
    const BlogFetchRequest& request = session.Request();
    FetchPosition position = work.Position();
    BlogFetchProgress& progress = session.Progress();
    ApiCaller caller(session, work.PagePath());
    XmlPostReader reader;
    while (!position.done) {
        const int64_t fetched = work.PostCount();
        int64_t num = kPageSize;
        // An update reads whole pages until it meets a post it keeps: the blog's total less the
        // posts kept is no count of the new ones once posts were deleted from the blog.
        if (!kept && request.count) {
            num = std::min<int64_t>(num, *request.count - fetched);
        }
        if (num <= 0 || position.next > INT32_MAX) {
            position.done = true;
            if (Status committed = work.Commit(position); !committed)
                return session.Failure(committed.ErrorText());
            break;
        }

        ApiCall call;
        call.host = request.host;
        call.port = request.v1Port;
        call.target =
            BuildReadTarget(request.tag, static_cast<int32_t>(position.next), static_cast<int32_t>(num));
        if (Result<HttpAnswer> answer = caller.Send(call); !answer)
            return answer.AsStatus();

        // The page is checked as a generation would read it.
        Result<std::shared_ptr<const XmlPostIndex>> page =
            OpenXmlBackup(work.PagePath(), &session.CancelFlag());
        if (!page)
            return page.Cancelled() ? session.Cancelled() : session.Failure(PageFault(page.GetError()));
        const XmlPostIndex& index = *page.Value();
        const std::vector<PostRange>& posts = index.Posts();
        Result<V1PageHead> head = ReadV1PageHead(
            index.Text(), posts.empty() ? std::nullopt : std::optional<uint64_t>(posts.front().begin));
        if (!head)
            return session.Failure(head.ErrorText());
        if (!work.HasHead())
            if (Status saved = work.SaveHead(head.Value().tumblelog); !saved)
                return session.Failure(saved.ErrorText());
        if (head.Value().total)
            position.total = *head.Value().total;

        bool reachedKept = false;
        for (const PostRange& range : posts) {
            const std::string_view text = index.PostText(range);
            const std::optional<uint64_t> id = PostId(reader, text);
            if (id && kept && kept->ids.Contains(*id)) {
                reachedKept = true;
                continue;
            }
            if (id && work.Holds(*id))
                continue; // an earlier page had it: posts moved down as new ones came
            KeptPost post;
            post.id = id.value_or(0);
            post.hasId = id.has_value();
            if (Status appended = work.Append(text, post); !appended)
                return session.Failure(appended.ErrorText());
        }
        position.next += static_cast<int64_t>(posts.size());
        const int64_t now = work.PostCount();
        position.done = posts.empty() || reachedKept ||
                        (head.Value().total ? position.next >= position.total
                                            : static_cast<int64_t>(posts.size()) < num) ||
                        (!kept && request.count && now >= *request.count);
        if (Status committed = work.Commit(position); !committed)
            return session.Failure(committed.ErrorText());
        progress.posts = now;
        progress.totalPosts = position.total;
        session.Report();
    }
    return {};
}

Status WriteV1Backup(WorkFolder& work, const KeptBackup* kept, const std::string& output,
                     const std::atomic<bool>& cancel, int64_t& posts) {
    Result<std::string> head = work.Head();
    if (!head)
        return head.AsStatus();
    // A post fetched and kept both is one an update wrote already before it could end.
    const auto fresh = [kept](const KeptPost& post) {
        return !kept || !post.hasId || !kept->ids.Contains(post.id);
    };
    // The posts element gives their count before them: a first pass over the records counts.
    posts = kept ? kept->posts : 0;
    {
        RecordReader records = work.Records();
        KeptPost post;
        for (uint32_t read = 1;; ++read) {
            const Result<bool> next = records.Next(post);
            if (!next)
                return next.AsStatus();
            if (!next.Value())
                break;
            posts += fresh(post) ? 1 : 0;
            if (read % kRecordsPerLook == 0 && cancel.load())
                return Error::Cancelled();
        }
    }

    BackupWriter out(output, cancel);
    out.Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr version=\"1.0\">");
    out.Write(head.Value());
    out.Write("<posts start=\"0\" total=\"" + std::to_string(posts) + "\">");
    RecordReader records = work.Records();
    std::string text;
    for (KeptPost post; out.Ok();) {
        const Result<bool> next = records.Next(post);
        if (!next || !next.Value()) {
            out.Fail(next.AsStatus());
            break;
        }
        if (fresh(post)) {
            out.Fail(work.ReadPost(post, text));
            out.Write(text);
            out.Write("\n");
        }
    }
    if (kept) {
        for (const PostRange& post : kept->xml->Posts()) {
            if (!out.Ok())
                break;
            out.Write(kept->xml->PostText(post));
            out.Write("\n");
        }
        out.Fail(kept->xml->Unchanged());
    }
    out.Write("</posts></tumblr>\n");
    return out.Commit();
}

} // namespace ql::blogs
