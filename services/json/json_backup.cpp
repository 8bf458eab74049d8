#include "services/json/json_backup.h"

#include "services/json/v2_backup.h"
#include "services/xml/xml_parse_fault.h"
#include "services/xml/xml_post_reader.h"

#include <new>

namespace ql {
namespace {

// A JSON reader's error as the user is told it: the reason with its place.
Error Placed(const Error& error) {
    return error.cancelled ? error : MakeParseError(error.text, error.line, error.column);
}

} // namespace

std::string_view JsonPostIndex::PostText(const PostRange& post) const {
    const auto size = static_cast<size_t>(post.end - post.begin);
    uint64_t at = post.begin;
    for (const std::string& piece : pieces_) { // a few pieces, one per part of the reading
        if (at < piece.size())
            return std::string_view(piece).substr(static_cast<size_t>(at), size);
        at -= piece.size();
    }
    return {};
}

std::unique_ptr<PostReader> JsonPostIndex::NewReader() const {
    return std::make_unique<XmlTextPostReader<JsonPostIndex>>(*this);
}

struct JsonBackupOpener {
    // The index of what a reading gave.
    static std::shared_ptr<const JsonPostIndex> Indexed(V2Backup& backup, BackupFormat format) {
        auto index = std::make_shared<JsonPostIndex>();
        index->format_ = format;
        index->pieces_.push_back(std::move(backup.xml));
        for (std::string& piece : backup.rest)
            index->pieces_.push_back(std::move(piece));
        for (const std::string& piece : index->pieces_)
            index->textSize_ += piece.size();
        index->notes_.textPostsWithPictures = backup.textPostsWithPictures;
        index->notes_.skippedFiles = std::move(backup.skippedFiles);
        index->notes_.postsLeftOut = std::move(backup.postsLeftOut);
        index->SetPosts(std::move(backup.posts));
        return index;
    }

    static Result<std::shared_ptr<const JsonPostIndex>>
    Json(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options) {
        // The file's text is needed only while it is read: its mapping goes when this returns.
        XmlSource source;
        if (Status read = source.Read(path); !read)
            return Placed(read.GetError());
        source.MapAllPages();
        Result<V2Backup> read = ReadV2Text(source.Text(), options, cancel);
        // A fault found in pages cut from under the read is the file's change, not its text's.
        // Once read, nothing of the file is needed: the index holds the posts' v1 text.
        if (Status unchanged = source.Unchanged(); !unchanged && !read.Cancelled())
            return unchanged.GetError();
        if (!read)
            return Placed(read.GetError());
        return Indexed(read.Value(), BackupFormat::JsonText);
    }

    static Result<std::shared_ptr<const JsonTextPosts>>
    TextPosts(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options) {
        auto posts = std::make_shared<JsonTextPosts>();
        if (Status read = posts->source_.Read(path); !read)
            return Placed(read.GetError());
        posts->source_.MapAllPages();
        Result<V2Backup> read = ReadV2TextInPlace(posts->source_.Text(), options, cancel);
        // A fault found in pages cut from under the read is the file's change, not its text's.
        if (Status unchanged = posts->source_.Unchanged(); !unchanged && !read.Cancelled())
            return unchanged.GetError();
        if (!read)
            return Placed(read.GetError());
        posts->posts_ = std::move(read.Value().posts);
        return std::shared_ptr<const JsonTextPosts>(std::move(posts));
    }

    static Result<std::shared_ptr<const JsonPostIndex>>
    Folder(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options) {
        Result<V2Backup> read = ReadV2Folder(path, options, cancel);
        if (!read)
            return Placed(read.GetError());
        return Indexed(read.Value(), BackupFormat::Folder);
    }
};

namespace {

// Running out of memory anywhere inside a read is this backup's failure, told in our words.
template <typename Open> auto OpenWithinMemory(const std::string& path, Open&& open) -> decltype(open()) {
    try {
        return open();
    } catch (const std::bad_alloc&) {
        return MakeParseError("Not enough memory to load " + path, 0, 0);
    }
}

} // namespace

Result<std::shared_ptr<const JsonPostIndex>>
OpenJsonBackup(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options) {
    return OpenWithinMemory(path, [&] { return JsonBackupOpener::Json(path, cancel, options); });
}

Result<std::shared_ptr<const JsonTextPosts>>
OpenJsonTextPosts(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options) {
    return OpenWithinMemory(path, [&] { return JsonBackupOpener::TextPosts(path, cancel, options); });
}

Result<std::shared_ptr<const JsonPostIndex>>
OpenFolderBackup(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options) {
    return OpenWithinMemory(path, [&] { return JsonBackupOpener::Folder(path, cancel, options); });
}

} // namespace ql
