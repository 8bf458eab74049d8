#include "services/xml/xml_post_index.h"

#include "services/xml/xml_parse_options.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

namespace ql {
namespace {

XmlIndexLoad Failed(Error error) {
    XmlIndexLoad load;
    load.status = XmlLoadStatus::Failed;
    load.error = std::move(error);
    return load;
}

XmlIndexLoad Cancelled() {
    XmlIndexLoad load;
    load.status = XmlLoadStatus::Cancelled;
    return load;
}

// Whether the /tumblr/posts/post elements of a document parsed in place from text are the posts
// the scan found: the same starts and the same photo posts.
bool SamePosts(const pugi::xml_document& document, const char* text, const std::vector<PostRange>& posts) {
    size_t k = 0;
    pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "tumblr") == 0) {
        for (pugi::xml_node list = root.child("posts"); list; list = list.next_sibling("posts")) {
            for (pugi::xml_node post = list.child("post"); post; post = post.next_sibling("post"), ++k) {
                if (k >= posts.size() || posts[k].begin != static_cast<uint64_t>(post.name() - 1 - text) ||
                    posts[k].photo != (std::strcmp(post.attribute("type").value(), "photo") == 0))
                    return false;
            }
        }
    }
    return k == posts.size();
}

// A text whose tags the scan could not vouch for is parsed whole, on a private copy, as a
// document load would: its refusal is the load's, word for word.
Error ParseToDecide(std::string_view text, const std::string& path, std::vector<PostRange>& posts,
                    bool& accepted) {
    auto copy = std::make_unique_for_overwrite<char[]>(std::max<size_t>(text.size(), 1));
    std::memcpy(copy.get(), text.data(), text.size());
    pugi::xml_document document;
    pugi::xml_parse_result result =
        document.load_buffer_inplace(copy.get(), text.size(), kXmlParseOptions, pugi::encoding_utf8);
    accepted = static_cast<bool>(result);
    if (!result) {
        int64_t line = 0;
        int64_t column = 0;
        if (ParseStatusHasPlace(result.status))
            LocateInText(text, static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)), line, column);
        return MakeParseError(DescribeParseStatus(result, path), line, column);
    }
    if (SamePosts(document, copy.get(), posts))
        return {};
    // The scan read the prolog (a document type declaration) otherwise than the parser: the
    // posts are found again from where the parser found the root element.
    const auto rootStart = static_cast<size_t>(document.document_element().name() - 1 - copy.get());
    XmlTextCheck fromRoot = CheckAndIndexXmlText(text.substr(rootStart));
    for (PostRange& post : fromRoot.posts) {
        post.begin += rootStart;
        post.end += rootStart;
    }
    if (SamePosts(document, copy.get(), fromRoot.posts)) {
        posts = std::move(fromRoot.posts);
        return {};
    }
    accepted = false;
    return MakeParseError("The posts of " + path + " could not be told apart", 0, 0);
}

} // namespace

struct XmlPostIndexLoader {
    static XmlIndexLoad Load(const std::string& path, const std::atomic<bool>* cancel,
                             const V2ReadOptions& options) {
        auto index = std::make_shared<XmlPostIndex>();
        std::error_code error;
        if (!path.empty() && std::filesystem::is_directory(path, error))
            return FromV2(std::move(index), ReadV2Folder(path, options, cancel), options);
        if (Status read = index->source_.Read(path); !read)
            return Failed(MakeParseError(read.ErrorText(), read.GetError().line, read.GetError().column));
        const std::string_view text = index->source_.Text();
        if (!index->source_.Converted() && LooksLikeJson(text)) {
            // The posts stay in the file's pages, each read as a v1 post when it is visited.
            return FromV2(std::move(index), ReadV2Text(text, options, cancel), options);
        }
        XmlTextCheck check = CheckAndIndexXmlText(text, cancel);
        if (check.cancelled)
            return Cancelled();
        if (!check.wellFormed) {
            int64_t line = 0;
            int64_t column = 0;
            LocateInText(text, check.fault.offset, line, column);
            return Failed(MakeParseError(std::move(check.fault.reason), line, column));
        }
        if (check.structureInDoubt) {
            bool accepted = false;
            Error error = ParseToDecide(text, path, check.posts, accepted);
            if (!accepted)
                return Failed(std::move(error));
        }
        index->posts_ = std::move(check.posts);
        index->converted_ = index->source_.Converted();
        return Loaded(std::move(index));
    }

    // The index of the v1 document that API v2 posts were read into.
    static XmlIndexLoad FromV2(std::shared_ptr<XmlPostIndex> index, V2Read read,
                               const V2ReadOptions& options) {
        if (read.status == V2ReadStatus::Cancelled)
            return Cancelled();
        if (read.status == V2ReadStatus::Failed) {
            XmlIndexLoad load = Failed(MakeParseError(std::move(read.reason), read.line, read.column));
            load.json = true;
            return load;
        }
        V2Backup& backup = read.backup;
        if (backup.postsInText) {
            index->v2Source_ = V2PostSource{backup.blogUrl, backup.blogName, options.textPostPictures};
        } else {
            index->source_.Hold(std::move(backup.xml));
            index->rest_ = std::move(backup.rest);
            for (const std::string& piece : index->rest_)
                index->restSize_ += piece.size();
        }
        index->posts_ = std::move(backup.posts);
        index->textPostsWithPictures_ = backup.textPostsWithPictures;
        index->skippedFiles_ = std::move(backup.skippedFiles);
        return Loaded(std::move(index));
    }

    // The load of an index whose posts are in place: it lists the photo posts among them.
    static XmlIndexLoad Loaded(std::shared_ptr<XmlPostIndex> index) {
        const auto photos = static_cast<size_t>(std::count_if(index->posts_.begin(), index->posts_.end(),
                                                              [](const PostRange& p) { return p.photo; }));
        index->photos_.reserve(photos);
        for (size_t k = 0; k < index->posts_.size(); ++k)
            if (index->posts_[k].photo)
                index->photos_.push_back(static_cast<uint32_t>(k));
        XmlIndexLoad load;
        load.status = XmlLoadStatus::Loaded;
        load.index = std::move(index);
        return load;
    }
};

XmlIndexLoad LoadPostIndex(const std::string& path, const std::atomic<bool>* cancel,
                           const V2ReadOptions& options) {
    // The one boundary of the load: running out of memory anywhere inside is this file's failure,
    // told in our words.
    try {
        return XmlPostIndexLoader::Load(path, cancel, options);
    } catch (const std::bad_alloc&) {
        return Failed(MakeParseError("Not enough memory to load " + path, 0, 0));
    }
}

} // namespace ql
