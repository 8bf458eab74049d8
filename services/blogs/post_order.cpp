/*
 * Puts a work folder's post records in order by a merge sort on disk and hands them out one at a
 * time. Open must run first: it cuts the records into sorted runs, which WriteRun puts in the
 * order file, then loads each run's first buffer and builds a heap of run indexes. Next takes the
 * top run's head, refills that run's buffer once it is used up and puts the run back. File access
 * uses explicit offsets, so the runs can be read in turn without a shared file position.
 */
#include "services/blogs/post_order.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include <fcntl.h>
#include <unistd.h>

namespace ql::blogs {
namespace {

std::string SystemError(const std::string& what, const std::string& path) {
    return "Can't " + what + " " + path + ": " + std::strerror(errno) + ".";
}

} // namespace

// At least one record a run: with 0, Open's inner loop would read nothing and more would stay
// true.
NewestFirst::NewestFirst(WorkFolder& work, const PostIdSet* skip, const std::atomic<bool>& cancel,
                         size_t runRecords)
    : work_(work), skip_(skip), cancel_(cancel), runRecords_(std::max<size_t>(runRecords, 1)) {}

NewestFirst::~NewestFirst() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool NewestFirst::Newer(const Record& a, const Record& b) {
    if (a.timestamp != b.timestamp)
        return a.timestamp > b.timestamp;
    return a.id > b.id;
}

// Looks at buffer[at] of both runs, so a run in the heap must have an unread record in its buffer.
bool NewestFirst::HeadOlder::operator()(size_t a, size_t b) const {
    const Run& first = order->runs_[a];
    const Run& second = order->runs_[b];
    return Newer(second.buffer[second.at], first.buffer[first.at]);
}

Status NewestFirst::Open() {
    // Records go to the file and come back as raw bytes.
    static_assert(std::is_trivially_copyable_v<Record>);
    const std::string path = work_.OrderPath();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        return Error{SystemError("write", path)};
    RecordReader records = work_.Records();
    std::vector<Record> run;
    run.reserve(std::min<size_t>(runRecords_, static_cast<size_t>(std::max<int64_t>(work_.PostCount(), 1))));
    for (bool more = true; more;) {
        if (cancel_.load())
            return Error::Cancelled();
        run.clear();
        while (run.size() < runRecords_) {
            KeptPost post;
            const Result<bool> next = records.Next(post);
            if (!next)
                return next.AsStatus();
            if (!next.Value()) {
                more = false;
                break;
            }
            if (!skip_ || !skip_->Contains(post.id))
                run.push_back(Record{post.id, post.timestamp, post.begin, post.end});
        }
        // Empty when the records ran out exactly at a run's end or the rest were skipped; WriteRun
        // needs a front and a back.
        if (!run.empty())
            if (Status written = WriteRun(run); !written)
                return written;
    }

    heap_.clear();
    for (size_t k = 0; k < runs_.size(); ++k) {
        runs_[k].buffer.reserve(static_cast<size_t>(std::min<uint64_t>(kMergeRecords, runs_[k].count)));
        if (Status read = Refill(runs_[k]); !read)
            return read;
        heap_.push_back(k);
    }
    std::make_heap(heap_.begin(), heap_.end(), HeadOlder{this});
    return {};
}

Status NewestFirst::WriteRun(std::vector<Record>& run) {
    std::sort(run.begin(), run.end(), Newer);
    // Joined records directly follow the last run in the file, so raising its count is enough.
    // With two records a run, times 9, 8 then 7, 6 make one run of four; 9, 5 then 7, 6 make two,
    // the second with first = 2.
    if (!runs_.empty() && !Newer(run.front(), last_))
        runs_.back().count += run.size();
    else
        runs_.push_back(Run{written_, run.size(), 0, {}, 0});
    last_ = run.back();

    const auto* bytes = reinterpret_cast<const char*>(run.data());
    size_t size = run.size() * sizeof(Record);
    off_t at = static_cast<off_t>(written_ * sizeof(Record));
    // pwrite may write less than asked, so bytes, size and at move on together until nothing is
    // left.
    while (size > 0) {
        const ssize_t done = ::pwrite(fd_, bytes, size, at);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return Error{SystemError("write", work_.OrderPath())};
        bytes += done;
        size -= static_cast<size_t>(done);
        at += done;
    }
    written_ += run.size();
    return {};
}

Status NewestFirst::Refill(Run& run) {
    // A run of 300 records is read as 128, 128 and 44.
    const auto count = static_cast<size_t>(std::min<uint64_t>(kMergeRecords, run.count - run.read));
    run.buffer.resize(count);
    run.at = 0;
    auto* bytes = reinterpret_cast<char*>(run.buffer.data());
    size_t size = count * sizeof(Record);
    off_t at = static_cast<off_t>((run.first + run.read) * sizeof(Record));
    while (size > 0) {
        const ssize_t got = ::pread(fd_, bytes, size, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error{SystemError("read", work_.OrderPath())};
        if (got == 0)
            return Error{"Can't read " + work_.OrderPath() + ": it is shorter than written."};
        bytes += got;
        size -= static_cast<size_t>(got);
        at += got;
    }
    run.read += count;
    return {};
}

Result<bool> NewestFirst::Next(KeptPost& post) {
    if (heap_.empty())
        return false;
    // pop_heap moves the newest run to the back of heap_, where its head can change without
    // breaking the heap's order.
    std::pop_heap(heap_.begin(), heap_.end(), HeadOlder{this});
    Run& run = runs_[heap_.back()];
    const Record& record = run.buffer[run.at++];
    // Copied before Refill, which overwrites the buffer that record refers to.
    post = KeptPost{record.id, record.timestamp, record.begin, record.end, true};
    if (run.at == run.buffer.size()) {
        if (run.read == run.count) {
            heap_.pop_back();
            run.buffer = {};
            return true;
        }
        if (Status read = Refill(run); !read)
            return read.GetError();
    }
    std::push_heap(heap_.begin(), heap_.end(), HeadOlder{this});
    return true;
}

} // namespace ql::blogs
