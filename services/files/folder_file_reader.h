#pragma once

// Reads many small files of one folder whole, a batch at a time. A backup folder holds a file
// per post; opening, reading and closing each one with its own system calls costs more than the
// posts' parsing. Where the build has liburing (QUIVERLEAF_IO_URING) and the kernel offers
// io_uring, a batch's opens, reads and closes are handed over in one call. Every file the ring
// did not read whole and cleanly (a large or empty file, a failure of any kind, no ring at all)
// is read again the plain way, so what is read and what fails is the same either way.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ql {

class FolderFileReader {
  public:
    enum class Way {
        Fastest, // io_uring where the build, the kernel and the process's limits allow it
        Plain,   // a system call per step
    };
    static constexpr size_t kBatch = 32;

    // folder: an open folder descriptor, which stays the caller's. slack: how many bytes past
    // each file's bytes may be read (by a parser that reads ahead); what they hold is not said.
    FolderFileReader(int folder, size_t slack, Way way = Way::Fastest);
    ~FolderFileReader();
    FolderFileReader(const FolderFileReader&) = delete;
    FolderFileReader& operator=(const FolderFileReader&) = delete;

    // Starts a batch of at most kBatch files, named in the folder: names and knownRegular must stay
    // valid until the batch's last Take. knownRegular: the folder's listing said the file is a regular one,
    // which spares asking again (a file swapped for a pipe since is not waited for: files are opened without
    // blocking); any other file is asked first, and read only when it is regular.
    void ReadBatch(const char* const* names, const bool* knownRegular, size_t count);
    // The bytes of the batch's file i, taken in order of i; false when it cannot be read. The
    // bytes stay valid until the next Take or batch.
    bool Take(size_t i, std::string_view& bytes);
    // Whether batches go through io_uring (false after the ring failed once).
    bool UsesRing() const;
    // Whether this build has the io_uring read at all; without it every way is the plain one.
    static bool RingBuiltIn();

  private:
    struct Ring;
    // A growing buffer for one file's bytes, with zeroed room past them for the parser. It never
    // shrinks: no later file pays for the largest one.
    struct Bytes {
        explicit Bytes(size_t slack) : slack(slack) {}
        size_t slack;
        std::unique_ptr<char[]> data;
        size_t capacity = 0; // of which the last `slack` bytes are never read into
        size_t size = 0;
        size_t Room() const { return capacity - slack - size; }
        void Grow();
    };

    // Reads the batch's file i whole, a system call at a time, into plainBytes_; false when it
    // cannot be opened or read, or is not a regular file.
    bool ReadPlainly(size_t i);

    int folder_;
    Bytes plainBytes_;
    // Its deleter comes with the ring, from the one file that knows what a ring is; a build
    // without io_uring has no Ring at all, and this stays empty.
    std::unique_ptr<Ring, void (*)(Ring*)> ring_{nullptr, nullptr};
    const char* const* names_ = nullptr;
    const bool* knownRegular_ = nullptr;
    size_t count_ = 0;
};

} // namespace ql
