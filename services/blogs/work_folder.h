#pragma once

#include "services/blogs/post_id_set.h"
#include "services/support/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ql::blogs {

// One post a fetch kept: its id, its time (API v2) and where its text lies in the posts file.
struct KeptPost {
    uint64_t id = 0;
    int64_t timestamp = 0;
    uint64_t begin = 0;
    uint64_t end = 0;
    bool hasId = true; // false: an API v1 post whose id is no number, kept each time it comes
};

// Where an unfinished fetch stands: the call it goes on with.
struct FetchPosition {
    int32_t stream = 0;            // API v2: 0 the photo posts, 1 the text posts
    int64_t next = 0;              // API v1: the start of the next page
    std::optional<int64_t> before; // API v2: before= of the next call; none for a stream's first page
    int64_t streamPosts = 0;       // API v2: the posts kept of the stream fetched now
    int64_t total = 0;             // the posts the blog (API v2: the stream) said it has, last
    int64_t earlierTotal = 0;      // API v2: the totals of the streams fetched before this one
    bool done = false;             // every page is in: only the backup is left to write
};

// Reads the records of a work folder one after the other, 64 KiB of the file at a time.
class RecordReader {
  public:
    // The records in the first `length` bytes of the file at path.
    RecordReader(std::string path, uint64_t length);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // The next record; false after the last one.
    Result<bool> Next(KeptPost& post);

  private:
    std::string path_;
    uint64_t left_; // bytes of the file not read yet
    int fd_ = -1;
    std::string buffer_;
    size_t from_ = 0; // where the next record begins in buffer_
};

// The state of an unfinished fetch in its work folder, kept so that a crash at any point leaves
// a state to go on from: the posts of a page are appended to the posts file and their records to
// the records file, and only then does the state file (replaced atomically) take their lengths
// and the new position. Taking a state up cuts both files back to the lengths it recorded. The
// records stay on disk, read back one after the other when the backup is written; memory holds
// the ids of the posts kept, in a PostIdSet.
class WorkFolder {
  public:
    explicit WorkFolder(std::string path);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Creates the folder and takes up the fetch it holds when that was a fetch of this request
    // (a one-line text naming it) and its files are whole; anything else starts afresh, from
    // the position given.
    Status Open(const std::string& request, const FetchPosition& start);

    const FetchPosition& Position() const { return position_; }
    // How many posts are kept so far, the ones appended since the last Commit included.
    int64_t PostCount() const { return postCount_; }
    // Whether a post with this id is kept already.
    bool Holds(uint64_t id) const { return ids_.Contains(id); }
    // The ids are needed only while pages come: this frees them for writing the backup.
    void ForgetIds() { ids_.Clear(); }
    // The records of the posts up to the last Commit, in the order the posts came.
    RecordReader Records() const;

    // The blog's own part of the backup (API v1: the tumblelog element; API v2: the blog
    // object), from the first page.
    bool HasHead() const { return hasHead_; }
    Status SaveHead(std::string_view head);
    Result<std::string> Head() const;

    // Appends a post's text (and a line end) to the posts file; post's begin and end are set.
    // Its id is held from then on.
    Status Append(std::string_view text, KeptPost post);
    // Records the posts appended since the last Commit and the new position, at once.
    Status Commit(const FetchPosition& position);

    // The file each answer's body streams into.
    std::string PagePath() const;
    // A scratch file for putting the records in another order while the backup is written.
    std::string OrderPath() const;
    // Reads the text of a kept post (begin to end of the posts file) into out.
    Status ReadPost(const KeptPost& post, std::string& out);

    // Removes the state (first, so that nothing is taken up later) and the other files.
    void Remove();

  private:
    std::string File(const char* name) const;
    Status Afresh(const FetchPosition& start);
    bool TakeUp(const std::string& request);
    Status OpenFiles(bool truncate);
    void CloseFiles();
    Status WriteState() const;

    std::string path_;
    std::string request_;
    FetchPosition position_;
    int64_t postCount_ = 0;
    PostIdSet ids_; // of the posts with an id
    bool hasHead_ = false;
    uint64_t postsBytes_ = 0;    // the posts file's length, appended posts included
    uint64_t recordsBytes_ = 0;  // the same for the records file
    std::string pendingRecords_; // the records of the posts appended since the last Commit
    int postsFd_ = -1;
    int recordsFd_ = -1;
    int readFd_ = -1; // the posts file, opened to read at the first ReadPost
    int lockFd_ = -1; // held while the fetch runs
};

// The name of the state file in a work folder.
inline constexpr const char* kStateFileName = "state";

} // namespace ql::blogs
