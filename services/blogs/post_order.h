#pragma once

#include "services/blogs/post_id_set.h"
#include "services/blogs/work_folder.h"
#include "services/support/result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ql::blogs {

// The posts of a work folder newest first, by time and then by id, as the API v2 backup lists
// them, in bounded memory whatever their number. The records are read a run at a time, each run
// sorted in memory and written to the work folder's order file; a run whose newest post is no
// newer than the last one written joins the run before, so the posts of a stream that came in
// order make one run. The runs are then merged from that file through a small buffer each.
class NewestFirst {
  public:
    // 512 KiB of records sorted at a time; 4 KiB of a run read at a time while merging.
    static constexpr size_t kRunRecords = 16384;
    static constexpr size_t kMergeRecords = 128;

    // The posts whose ids skip holds are left out (none when it is null).
    NewestFirst(WorkFolder& work, const PostIdSet* skip, const std::atomic<bool>& cancel,
                size_t runRecords = kRunRecords);
    ~NewestFirst();
    NewestFirst(const NewestFirst&) = delete;
    NewestFirst& operator=(const NewestFirst&) = delete;

    // Reads and sorts every record into runs; a cancel gives a cancelled error.
    Status Open();
    // The next post in order; false after the last.
    Result<bool> Next(KeptPost& post);

  private:
    struct Record {
        uint64_t id;
        int64_t timestamp;
        uint64_t begin;
        uint64_t end;
    };
    struct Run {
        uint64_t first = 0; // its first record's place in the order file
        uint64_t count = 0;
        uint64_t read = 0; // records read into the buffer so far
        std::vector<Record> buffer;
        size_t at = 0; // the next record in buffer
    };
    static bool Newer(const Record& a, const Record& b);
    // The order of heap_: run a's next record is older than run b's, so the newest is on top.
    struct HeadOlder {
        const NewestFirst* order;
        bool operator()(size_t a, size_t b) const;
    };
    // Sorts the records and writes them to the order file, as a run of their own or the end of
    // the one before.
    Status WriteRun(std::vector<Record>& run);
    Status Refill(Run& run);

    WorkFolder& work_;
    const PostIdSet* skip_;
    const std::atomic<bool>& cancel_;
    size_t runRecords_;
    int fd_ = -1;
    uint64_t written_ = 0; // records in the order file
    Record last_{};        // the last of them
    std::vector<Run> runs_;
    std::vector<size_t> heap_; // the runs with records left, the newest head on top
};

} // namespace ql::blogs
