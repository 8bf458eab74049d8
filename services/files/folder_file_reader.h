#pragma once

// Reads many small files of one folder whole, a batch at a time. A backup folder holds a file
// per post; opening, reading and closing each one with its own system calls costs more than the
// posts' parsing. Where the kernel offers io_uring, a batch's opens, reads and closes are handed
// over in one call. Every file the ring did not read whole and cleanly (a large or empty file, a
// failure of any kind, no ring at all) is read again the plain way, so what is read and what
// fails is the same either way.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ql {

// A growing buffer for one file's bytes, with room past them that a parser may read ahead into
// (never read into, always zero). It never shrinks: no later file pays for the largest one.
struct FileBytes {
    explicit FileBytes(size_t slack) : slack(slack) {}
    size_t slack;
    std::unique_ptr<char[]> data;
    size_t capacity = 0; // of which the last `slack` bytes are never read into
    size_t size = 0;
    std::string_view Text() const { return {data.get(), size}; }
    size_t Room() const { return capacity - slack - size; }
    void Grow();
};

// Reads the file `name` of the open folder whole into bytes; false when it cannot be opened or
// read, or is not a regular file. knownRegular: the folder's listing said it is one, which spares
// asking again (a file swapped for a pipe since is not waited for: it is opened without blocking).
bool ReadFolderFile(int folder, const std::string& name, bool knownRegular, FileBytes& bytes);

class FolderFileReader {
  public:
    enum class Way {
        Fastest, // io_uring where the kernel and the process's limits allow it
        Plain,   // a system call per step, as ReadFolderFile does
    };
    static constexpr size_t kBatch = 32;

    // folder: an open folder descriptor, which stays the caller's. slack: zero bytes readable
    // past each file's bytes.
    FolderFileReader(int folder, size_t slack, Way way = Way::Fastest);
    ~FolderFileReader();
    FolderFileReader(const FolderFileReader&) = delete;
    FolderFileReader& operator=(const FolderFileReader&) = delete;

    // Starts a batch of at most kBatch files: names and knownRegular (as for ReadFolderFile) must
    // stay valid until the batch's last Take.
    void ReadBatch(const std::string* const* names, const bool* knownRegular, size_t count);
    // The bytes of the batch's file i, taken in order of i; false when it cannot be read. The
    // bytes stay valid until the next Take or batch.
    bool Take(size_t i, std::string_view& bytes);
    // Whether batches go through io_uring (false after the ring failed once).
    bool UsesRing() const;

  private:
    struct Ring;
    int folder_;
    FileBytes plainBytes_;
    std::unique_ptr<Ring> ring_;
    const std::string* const* names_ = nullptr;
    const bool* knownRegular_ = nullptr;
    size_t count_ = 0;
};

} // namespace ql
