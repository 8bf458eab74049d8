#pragma once

#include "services/backup/post_index.h"
#include "services/xml/xml_source.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// The posts of an API v2 JSON file or of a backup folder's post files, read once into one v1
// document text: its photo posts lie in that text (the others are listed with an empty range, as
// nothing generates from them), and nothing of the JSON is kept.
class JsonPostIndex final : public PostIndex {
  public:
    // The text of a post; of posts read in parts at once, the parts' texts follow the first.
    std::string_view PostText(const PostRange& post) const;

    uint64_t TextSize() const override { return textSize_; }
    std::unique_ptr<PostReader> NewReader() const override;
    BackupFormat Format() const override { return format_; }

  private:
    friend struct JsonBackupOpener;
    std::vector<std::string> pieces_; // the first part's text, then each other part's
    uint64_t textSize_ = 0;
    BackupFormat format_ = BackupFormat::JsonText;
};

// The posts of an API v2 JSON file where they lie in its text, read and checked as OpenJsonBackup
// reads them (newest first, each id once): for writing them out again as they are (a kept blog's
// backup), not for generating from.
class JsonTextPosts {
  public:
    std::string_view Text() const { return source_.Text(); }
    // Every post, newest first, each a range of Text().
    const std::vector<PostRange>& Posts() const { return posts_; }
    // Whether the text is still the file's as it was read (see XmlSource::Unchanged).
    Status Unchanged() const { return source_.Unchanged(); }

  private:
    friend struct JsonBackupOpener;
    XmlSource source_;
    std::vector<PostRange> posts_;
};

Result<std::shared_ptr<const JsonTextPosts>>
OpenJsonTextPosts(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options);

// Reads the posts of an API v2 JSON file: a posts or likes response, a bare response, a list of
// posts or one post. A text that is not JSON, or holds no post, is refused with the fault's place.
Result<std::shared_ptr<const JsonPostIndex>>
OpenJsonBackup(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options);

// Reads the post files of a backup folder: FOLDER/json/*.json when that folder exists, else
// FOLDER/*.json. A file that is not JSON or holds no post is left out and named in the notes; a
// folder with no post at all is refused.
Result<std::shared_ptr<const JsonPostIndex>>
OpenFolderBackup(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options);

} // namespace ql
