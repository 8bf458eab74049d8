#pragma once

#include "services/json/v2_backup.h"
#include "services/json/v2_post_reader.h"
#include "services/xml/xml_parse_fault.h"
#include "services/xml/xml_source.h"
#include "services/xml/xml_text_check.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// A backup read and checked once, and where its posts lie: what a generation or a crop needs
// instead of a whole document. The text is the file's own pages where the file is UTF-8 (a
// converted copy otherwise); each post is parsed alone when it is visited (XmlPostReader).
class XmlPostIndex {
  public:
    std::string_view Text() const { return source_.Text(); }
    // The size of the whole text: Text() and, for JSON read in two halves, the text that follows it.
    uint64_t TextSize() const { return Text().size() + restSize_; }
    // Every /tumblr/posts/post element, in file order (of JSON: every post, newest first; in a
    // folder's text a post that is not a photo post has an empty range, as it was never written).
    const std::vector<PostRange>& Posts() const { return posts_; }
    // The positions in Posts() of the photo posts, in file order.
    const std::vector<uint32_t>& PhotoPosts() const { return photos_; }
    std::string_view PostText(const PostRange& post) const {
        const auto size = static_cast<size_t>(post.end - post.begin);
        if (post.begin < Text().size() || rest_.empty())
            return Text().substr(static_cast<size_t>(post.begin), size);
        uint64_t at = post.begin - Text().size();
        for (const std::string& piece : rest_) { // a few pieces, one per part of a folder
            if (at < piece.size())
                return std::string_view(piece).substr(static_cast<size_t>(at), size);
            at -= piece.size();
        }
        return {};
    }
    // Whether the file was in an encoding other than UTF-8 and the text is its conversion.
    bool Converted() const { return converted_; }
    // Of a JSON file: its posts are ranges of its own text, each read as a v1 post when it is
    // visited (V2PostReader) with what this says of the response; null otherwise.
    const V2PostSource* PostsInJson() const { return v2Source_ ? &*v2Source_ : nullptr; }
    // Of a JSON backup: the text posts with pictures that were read as text posts, and the
    // files of a folder that were left out, each with why.
    uint64_t TextPostsWithPictures() const { return textPostsWithPictures_; }
    const std::vector<std::string>& SkippedFiles() const { return skippedFiles_; }

  private:
    friend struct XmlPostIndexLoader;
    XmlSource source_;
    // Of a folder read in parts at once: the other parts' posts, each piece following the one
    // before it and the first following Text().
    std::vector<std::string> rest_;
    uint64_t restSize_ = 0;
    std::optional<V2PostSource> v2Source_;
    std::vector<PostRange> posts_;
    std::vector<uint32_t> photos_;
    bool converted_ = false;
    uint64_t textPostsWithPictures_ = 0;
    std::vector<std::string> skippedFiles_;
};

enum class XmlLoadStatus { Loaded, Failed, Cancelled };

// What loading a backup's index gave: the index, or why not.
struct XmlIndexLoad {
    XmlLoadStatus status = XmlLoadStatus::Failed;
    std::shared_ptr<const XmlPostIndex> index; // set when Loaded
    Error error;                               // set when Failed: why, with the fault's place
    bool json = false;                         // the input was JSON (or a folder): error is of JSON

    explicit operator bool() const { return status == XmlLoadStatus::Loaded; }
};

// Reads the file, checks it is well-formed XML (refusing what a whole-document parse refuses,
// with the same reason, line and column) and finds its posts, in one pass over the text. The
// cancel flag (may be null) is looked at between pieces of the pass.
// A file whose text opens with { or [ (after blanks and a byte-order mark) is read as API v2
// JSON, and a folder as a backup folder of post files; their posts become a v1 document.
XmlIndexLoad LoadPostIndex(const std::string& path, const std::atomic<bool>* cancel = nullptr,
                           const V2ReadOptions& options = {});

// Where a generation gets the index of its file from. A caller that generates again and again
// from the same file (the window) hands in a source that keeps the index; without one, every
// generation reads the file anew.
class XmlPostIndexSource {
  public:
    virtual ~XmlPostIndexSource() = default;
    // Called from the thread that runs the generation.
    virtual XmlIndexLoad Load(const std::string& path, const std::atomic<bool>* cancel,
                              const V2ReadOptions& options = {}) = 0;
};

} // namespace ql
