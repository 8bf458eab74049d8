#pragma once

#include "services/support/result.h"
#include "services/xml/xml_node.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ql {

// The formats of a backup, each read by a reader of its own.
enum class BackupFormat {
    Xml,      // a file of the API v1 read format
    JsonText, // a file of API v2 JSON: a posts response, a list of posts or one post
    Folder,   // a backup folder of API v2 post files (FOLDER/json/*.json, or FOLDER/*.json)
};

// Where one post of a backup lies in the text it was read from: from its first byte to just past
// its last, whether it is a photo post, and whether its element has no type attribute at all.
struct PostRange {
    uint64_t begin = 0;
    // Sixteen bytes a post: an index of a million posts is part of a run's memory.
    uint64_t end : 62 = 0;
    uint64_t photo : 1 = 0;   // 1: a photo post
    uint64_t untyped : 1 = 0; // 1: a v1 <post> element without a type attribute (no photo post)
    bool operator==(const PostRange&) const = default;
};

// How a backup's posts are read.
struct ReadOptions {
    bool textPostPictures = false; // API v2: text posts with pictures of Tumblr's servers are photo posts
};

// What reading a backup left out, for the user to be told.
struct ReadingNotes {
    uint64_t textPostsWithPictures = 0; // text posts with pictures read as text posts
    // The files of a folder that were left out, each with why; the names as printable text
    // (PrintableName), as they go into messages.
    std::vector<std::string> skippedFiles;
    // The posts left out for an id that is no whole number, each named by that id.
    std::vector<std::string> postsLeftOut;
};

// Reads the posts of one index one at a time, with a parser and buffers reused from post to post.
// One reader serves one thread.
class PostReader {
  public:
    virtual ~PostReader() = default;
    // Post k (a position in the index's Posts()) as the v1 <post> element the generators take;
    // the node lasts until the next Read.
    virtual Result<XmlNode> Read(size_t post) = 0;
};

// A backup read and checked once, whatever its format (a v1 XML file, an API v2 JSON text, a
// backup folder): its posts, which of them are photo posts, and each read as a v1 post element
// when it is visited. What a generation or a crop needs instead of a whole document.
class PostIndex {
  public:
    virtual ~PostIndex() = default;

    // Every post, in the backup's order (of API v2 posts: newest first), each where it lies in the
    // text of its format.
    const std::vector<PostRange>& Posts() const { return posts_; }
    // The positions in Posts() of the photo posts, in order.
    const std::vector<uint32_t>& PhotoPosts() const { return photos_; }
    const ReadingNotes& Notes() const { return notes_; }
    // The size of the text the posts were read from: a generated text's room is reserved from it.
    virtual uint64_t TextSize() const = 0;
    virtual std::unique_ptr<PostReader> NewReader() const = 0;
    // Whether the text the posts are read from is still the backup as it was read: a file that
    // another program cut or rewrote under its mapped pages fails with kFileChangedWhileRead. A
    // walk asks when it ends, or fails, before it trusts what it read.
    virtual Status Unchanged() const { return {}; }
    // The format the backup was read as (for the lead of a message about it).
    virtual BackupFormat Format() const = 0;

  protected:
    // Takes the posts, and lists the photo posts among them.
    void SetPosts(std::vector<PostRange> posts);
    ReadingNotes notes_;

  private:
    std::vector<PostRange> posts_;
    std::vector<uint32_t> photos_;
};

} // namespace ql
