#include "services/json/json_backup.h"

#include "services/json/v2_backup.h"
#include "services/xml/xml_parse_fault.h"
#include "services/xml/xml_post_reader.h"

#include <new>

namespace ql {
namespace {

// Reads the posts of a JSON text where they lie, each as the v1 post it stands for.
class JsonBackupReader final : public PostReader {
  public:
    explicit JsonBackupReader(const JsonPostIndex& index) : index_(index) {}
    Result<XmlNode> Read(size_t post) override {
        const PostRange& range = index_.Posts()[post];
        return reader_.Read(index_.Text(), range.begin, range.end, index_.Source());
    }

  private:
    const JsonPostIndex& index_;
    V2PostReader reader_;
};

// A JSON reader's error as the user is told it: the reason with its place.
Error Placed(const Error& error) {
    return error.cancelled ? error : MakeParseError(error.text, error.line, error.column);
}

} // namespace

std::unique_ptr<PostReader> JsonPostIndex::NewReader() const {
    return std::make_unique<JsonBackupReader>(*this);
}

std::string_view FolderPostIndex::PostText(const PostRange& post) const {
    const auto size = static_cast<size_t>(post.end - post.begin);
    uint64_t at = post.begin;
    for (const std::string& piece : pieces_) { // a few pieces, one per part of a folder
        if (at < piece.size())
            return std::string_view(piece).substr(static_cast<size_t>(at), size);
        at -= piece.size();
    }
    return {};
}

std::unique_ptr<PostReader> FolderPostIndex::NewReader() const {
    return std::make_unique<XmlTextPostReader<FolderPostIndex>>(*this);
}

struct JsonBackupOpener {
    static Result<std::shared_ptr<const JsonPostIndex>>
    Json(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options) {
        auto index = std::make_shared<JsonPostIndex>();
        if (Status read = index->source_.Read(path); !read)
            return Placed(read.GetError());
        index->source_.MapAllPages();
        // The posts stay in the file's pages, each read as a v1 post when it is visited.
        Result<V2Backup> read = ReadV2Text(index->source_.Text(), options, cancel);
        // A fault found in pages cut from under the read is the file's change, not its text's.
        if (Status unchanged = index->source_.Unchanged(); !unchanged && !read.Cancelled())
            return unchanged.GetError();
        if (!read)
            return Placed(read.GetError());
        V2Backup& backup = read.Value();
        index->v2Source_ = V2PostSource{backup.blogUrl, backup.blogName, options.textPostPictures};
        index->notes_.textPostsWithPictures = backup.textPostsWithPictures;
        index->notes_.postsLeftOut = std::move(backup.postsLeftOut);
        index->SetPosts(std::move(backup.posts));
        return std::shared_ptr<const JsonPostIndex>(std::move(index));
    }

    static Result<std::shared_ptr<const FolderPostIndex>>
    Folder(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options) {
        Result<V2Backup> read = ReadV2Folder(path, options, cancel);
        if (!read)
            return Placed(read.GetError());
        V2Backup& backup = read.Value();
        auto index = std::make_shared<FolderPostIndex>();
        index->pieces_.push_back(std::move(backup.xml));
        for (std::string& piece : backup.rest)
            index->pieces_.push_back(std::move(piece));
        for (const std::string& piece : index->pieces_)
            index->textSize_ += piece.size();
        index->notes_.textPostsWithPictures = backup.textPostsWithPictures;
        index->notes_.skippedFiles = std::move(backup.skippedFiles);
        index->notes_.postsLeftOut = std::move(backup.postsLeftOut);
        index->SetPosts(std::move(backup.posts));
        return std::shared_ptr<const FolderPostIndex>(std::move(index));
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

Result<std::shared_ptr<const FolderPostIndex>>
OpenFolderBackup(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options) {
    return OpenWithinMemory(path, [&] { return JsonBackupOpener::Folder(path, cancel, options); });
}

} // namespace ql
