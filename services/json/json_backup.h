#pragma once

#include "services/backup/post_index.h"
#include "services/json/v2_post_reader.h"
#include "services/xml/xml_source.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// An API v2 JSON file read and checked once. Its posts stay where they lie in the file's own
// pages, each read as a v1 post when it is visited.
class JsonPostIndex final : public PostIndex {
  public:
    std::string_view Text() const { return source_.Text(); }
    // What each post's reading needs of the response: its blog's address and name.
    const V2PostSource& Source() const { return v2Source_; }

    uint64_t TextSize() const override { return Text().size(); }
    std::unique_ptr<PostReader> NewReader() const override;
    Status Unchanged() const override { return source_.Unchanged(); }

  private:
    friend struct JsonBackupOpener;
    XmlSource source_;
    V2PostSource v2Source_;
};

// A backup folder's post files, read into one v1 document text: its photo posts lie in that
// text (the others are listed with an empty range, as nothing generates from them).
class FolderPostIndex final : public PostIndex {
  public:
    // The text of a post; of a folder read in parts at once, the parts' texts follow the first.
    std::string_view PostText(const PostRange& post) const;

    uint64_t TextSize() const override { return textSize_; }
    std::unique_ptr<PostReader> NewReader() const override;

  private:
    friend struct JsonBackupOpener;
    std::vector<std::string> pieces_; // the first part's text, then each other part's
    uint64_t textSize_ = 0;
};

// Reads the posts of an API v2 JSON file: a posts or likes response, a bare response, a list of
// posts or one post. A text that is not JSON, or holds no post, is refused with the fault's place.
Result<std::shared_ptr<const JsonPostIndex>>
OpenJsonBackup(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options);

// Reads the post files of a backup folder: FOLDER/json/*.json when that folder exists, else
// FOLDER/*.json. A file that is not JSON or holds no post is left out and named in the notes; a
// folder with no post at all is refused.
Result<std::shared_ptr<const FolderPostIndex>>
OpenFolderBackup(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options);

} // namespace ql
