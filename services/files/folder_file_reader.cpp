#include "services/files/folder_file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef QUIVERLEAF_HAVE_IO_URING
#include <cstdint>
#include <cstdlib>

#include <liburing.h>
#include <sys/uio.h>
#endif

namespace ql {

void FolderFileReader::Bytes::Grow() {
    const size_t larger = std::max<size_t>(capacity * 2, 64 * 1024);
    auto grown = std::make_unique<char[]>(larger); // zeroed: the slack is never unset
    if (size > 0)
        std::memcpy(grown.get(), data.get(), size);
    data = std::move(grown);
    capacity = larger;
}

bool FolderFileReader::ReadPlainly(size_t i) {
    Bytes& bytes = plainBytes_;
    bytes.size = 0;
    const int fd = ::openat(folder_, names_[i], O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = knownRegular_[i] || (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode));
    while (ok) {
        if (bytes.capacity == 0 || bytes.Room() == 0)
            bytes.Grow();
        const ssize_t got = ::read(fd, bytes.data.get() + bytes.size, bytes.Room());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes.size += static_cast<size_t>(got);
    }
    ::close(fd);
    return ok;
}

#ifdef QUIVERLEAF_HAVE_IO_URING
// The ring and the buffers its reads land in. Each file of a batch has a slot: a fixed
// descriptor index and a part of the buffers. Its requests run one after another: open into the
// slot, read the slot's size, read one more byte (none means the first read reached the end),
// close. The reads are hard-linked, so a short or failed read still ends with the close. They
// never wait: a file that is not in the system's cache, or a pipe swapped in since the listing,
// fails there at once and is read the plain way.
struct FolderFileReader::Ring {
    // A post file is about 2 KB; larger files are read again the plain way.
    static constexpr size_t kSlotBytes = 64 * 1024;
    static constexpr unsigned kStepsPerFile = 4;
    enum Step : uint64_t { kOpen, kRead, kReadPastEnd, kClose };

    struct Buffers {
        void operator()(char* data) const { std::free(data); }
    };

    io_uring ring{};
    bool started = false;
    bool broken = false; // a batch failed: the plain way from then on
    size_t stride = 0;
    // calloc: untouched pages of an unused slot cost nothing.
    std::unique_ptr<char, Buffers> buffers;
    char pastEnd[kBatch] = {};
    int32_t firstRead[kBatch] = {};
    int32_t secondRead[kBatch] = {};

    ~Ring() {
        if (started)
            io_uring_queue_exit(&ring);
    }

    char* Slot(size_t i) const { return buffers.get() + i * stride; }

    bool Start(size_t slack) {
        // Submit all: a request that fails as it is taken still leaves the others taken, so every
        // request submitted gives exactly one completion to wait for.
        if (io_uring_queue_init(kBatch * kStepsPerFile, &ring, IORING_SETUP_SUBMIT_ALL) < 0)
            return false;
        started = true;
        io_uring_probe* probe = io_uring_get_probe_ring(&ring);
        const bool supported = probe && io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
                               io_uring_opcode_supported(probe, IORING_OP_READ) &&
                               io_uring_opcode_supported(probe, IORING_OP_CLOSE);
        io_uring_free_probe(probe);
        if (!supported || io_uring_register_files_sparse(&ring, kBatch) < 0)
            return false;
        stride = kSlotBytes + slack;
        buffers.reset(static_cast<char*>(std::calloc(kBatch, stride)));
        return buffers != nullptr;
    }

    static uint64_t Tag(size_t file, Step step) { return (uint64_t{file} << 2) | step; }

    // Reads the regular files of the batch; false when the ring failed (the batch is then read
    // the plain way, and so is every later one).
    bool Run(int folder, const char* const* names, const bool* regular, size_t count) {
        unsigned queued = 0;
        for (size_t i = 0; i < count; ++i) {
            firstRead[i] = -1;
            secondRead[i] = -1;
            if (!regular[i]) // must be asked what it is first: the plain way
                continue;
            const auto slot = static_cast<unsigned>(i);
            io_uring_sqe* open = io_uring_get_sqe(&ring);
            io_uring_sqe* read = io_uring_get_sqe(&ring);
            io_uring_sqe* readPastEnd = io_uring_get_sqe(&ring);
            io_uring_sqe* close = io_uring_get_sqe(&ring);
            if (!open || !read || !readPastEnd || !close) // cannot be: each batch empties the ring
                return Fail(0);
            // Not blocking: a file swapped for a pipe since the listing is not waited for.
            io_uring_prep_openat_direct(open, folder, names[i], O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, slot);
            open->flags |= IOSQE_IO_LINK;
            io_uring_sqe_set_data64(open, Tag(i, kOpen));
            // Offset -1: from the file's position, so the second read goes on where the first
            // stopped.
            io_uring_prep_read(read, static_cast<int>(slot), Slot(i), kSlotBytes, static_cast<uint64_t>(-1));
            read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
            read->rw_flags = RWF_NOWAIT;
            io_uring_sqe_set_data64(read, Tag(i, kRead));
            io_uring_prep_read(readPastEnd, static_cast<int>(slot), &pastEnd[i], 1,
                               static_cast<uint64_t>(-1));
            readPastEnd->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
            readPastEnd->rw_flags = RWF_NOWAIT;
            io_uring_sqe_set_data64(readPastEnd, Tag(i, kReadPastEnd));
            io_uring_prep_close_direct(close, slot);
            io_uring_sqe_set_data64(close, Tag(i, kClose));
            queued += kStepsPerFile;
        }
        if (queued == 0)
            return true;
        int submitted = io_uring_submit_and_wait(&ring, queued);
        while (submitted == -EINTR)
            submitted = io_uring_submit(&ring);
        if (submitted < 0)
            return Fail(0);
        if (static_cast<unsigned>(submitted) != queued)
            return Fail(static_cast<unsigned>(submitted));
        return Reap(queued);
    }

    // Takes the completions of `pending` submitted requests.
    bool Reap(unsigned pending) {
        while (pending > 0) {
            io_uring_cqe* cqe = nullptr;
            const int waited = io_uring_wait_cqe(&ring, &cqe);
            if (waited == -EINTR)
                continue;
            if (waited < 0) {
                // Requests may still write into the buffers: they are never freed.
                (void)buffers.release();
                broken = true;
                return false;
            }
            unsigned seen = 0;
            unsigned head = 0;
            io_uring_for_each_cqe(&ring, head, cqe) {
                const uint64_t tag = io_uring_cqe_get_data64(cqe);
                const size_t file = tag >> 2;
                if ((tag & 3) == kRead)
                    firstRead[file] = cqe->res;
                else if ((tag & 3) == kReadPastEnd)
                    secondRead[file] = cqe->res;
                ++seen;
            }
            io_uring_cq_advance(&ring, seen);
            pending -= std::min(pending, seen);
        }
        return true;
    }

    // Gives up the ring after taking what was submitted; what was queued and not submitted is
    // never submitted.
    bool Fail(unsigned submitted) {
        Reap(submitted);
        broken = true;
        return false;
    }

    // The file's bytes when the ring read it whole.
    bool Whole(size_t i, std::string_view& bytes) const {
        if (broken || firstRead[i] <= 0 || secondRead[i] != 0)
            return false;
        bytes = {Slot(i), static_cast<size_t>(firstRead[i])};
        return true;
    }
};

FolderFileReader::FolderFileReader(int folder, size_t slack, Way way) : folder_(folder), plainBytes_(slack) {
    if (way == Way::Fastest) {
        auto ring = std::make_unique<Ring>();
        if (ring->Start(slack))
            ring_ = {ring.release(), [](Ring* started) { delete started; }};
    }
}

bool FolderFileReader::RingBuiltIn() {
    return true;
}

bool FolderFileReader::UsesRing() const {
    return ring_ && !ring_->broken;
}
#else
// Built without liburing: whichever way is asked for, every file is read the plain way.
FolderFileReader::FolderFileReader(int folder, size_t slack, [[maybe_unused]] Way way)
    : folder_(folder), plainBytes_(slack) {}

bool FolderFileReader::RingBuiltIn() {
    return false;
}

bool FolderFileReader::UsesRing() const {
    return false;
}
#endif

FolderFileReader::~FolderFileReader() = default;

void FolderFileReader::ReadBatch(const char* const* names, const bool* knownRegular, size_t count) {
    names_ = names;
    knownRegular_ = knownRegular;
    count_ = std::min(count, kBatch);
#ifdef QUIVERLEAF_HAVE_IO_URING
    if (UsesRing())
        ring_->Run(folder_, names, knownRegular, count_);
#endif
}

bool FolderFileReader::Take(size_t i, std::string_view& bytes) {
    if (i >= count_)
        return false;
#ifdef QUIVERLEAF_HAVE_IO_URING
    if (UsesRing() && ring_->Whole(i, bytes))
        return true;
#endif
    if (!ReadPlainly(i))
        return false;
    bytes = {plainBytes_.data.get(), plainBytes_.size};
    return true;
}

} // namespace ql
