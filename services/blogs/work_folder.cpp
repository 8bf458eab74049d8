/*
 * Keeps a fetch's progress in a folder of plain files and picks it up again on a later run. Open
 * takes the folder's lock, then either restores position, lengths and ids from the state file or
 * clears everything. After that Append writes post texts and gathers their records in memory, and
 * Commit flushes both and replaces the state file. Only what a Commit covered is found by the next
 * Open. RecordReader streams the records back, both to check them on a restore and to hand their
 * offsets to ReadPost. Open must succeed before Append or Commit, which write through the
 * descriptors it leaves open.
 */
#include "services/blogs/work_folder.h"

#include "services/files/atomic_file.h"
#include "services/files/read_to_end.h"
#include "services/support/paths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql::blogs {
namespace {

// TakeUp compares the state file's first line with this text exactly, so changing it makes each
// state written before unusable and its fetch start over.
constexpr const char* kStateFormat = "Quiverleaf fetch state 1";
constexpr const char* kPostsFileName = "posts";
constexpr const char* kRecordsFileName = "records";
constexpr const char* kHeadFileName = "head";
constexpr const char* kPageFileName = "page";
constexpr const char* kOrderFileName = "order";
constexpr const char* kLockFileName = "lock";
// A state file is a few lines; anything larger is not one of ours.
constexpr size_t kMaxStateBytes = 64 * 1024;
constexpr size_t kMaxHeadBytes = 16 * 1024 * 1024;

std::string SystemError(const std::string& what, const std::string& path) {
    return "Can't " + what + " " + path + ": " + std::strerror(errno) + ".";
}

// Accepts the text only if the whole of it is a number that fits T. from_chars skips no blanks and
// reports overflow, and the check against end refuses leftovers: "12x" stops at the x and fails.
// Empty text fails too, which is how missing fields are caught.
template <typename T> bool ParseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

// A regular file's bytes (no link followed), none when it is missing, not regular or larger
// than maxBytes.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes) {
    // O_NONBLOCK keeps the open from hanging if a FIFO has this name. The type is checked
    // afterwards on the open descriptor, so the file checked is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        Result<std::optional<std::string>> read = ReadToEnd(fd, maxBytes);
        if (read)
            bytes = std::move(read.Value());
    }
    ::close(fd);
    return bytes;
}

// One record line: "id timestamp begin end", the id "-" for a post whose id is no number.
bool ParseRecord(std::string_view line, KeptPost& post) {
    // Cuts the line at its blanks: "7 100 0 3" gives id 7, timestamp 100 and the text in bytes 0
    // to 3, the end not included. Missing fields come out empty and are refused by ParseNumber.
    std::string_view fields[4];
    for (std::string_view& field : fields) {
        const size_t blank = line.find(' ');
        field = line.substr(0, blank);
        line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    }
    // Text left over after the fourth field means this is not a record.
    if (!line.empty())
        return false;
    // For "-" post.id keeps whatever it held before, so a caller that reuses one KeptPost must
    // look at hasId first. The last check, begin <= end, lets ReadPost subtract the two without
    // wrapping round.
    post.hasId = fields[0] != "-";
    return (!post.hasId || ParseNumber(fields[0], post.id)) && ParseNumber(fields[1], post.timestamp) &&
           ParseNumber(fields[2], post.begin) && ParseNumber(fields[3], post.end) && post.begin <= post.end;
}

void AppendRecord(std::string& out, const KeptPost& post) {
    out += post.hasId ? std::to_string(post.id) : "-";
    out += ' ' + std::to_string(post.timestamp) + ' ' + std::to_string(post.begin) + ' ' +
           std::to_string(post.end) + '\n';
}

Status WriteAll(int fd, std::string_view bytes, const std::string& path) {
    // A write may take only part of the bytes, so the rest is offered again. Empty input makes no
    // system call and succeeds, which a Commit with no new posts relies on.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure too; going on with it could loop for ever.
        if (written <= 0)
            return Error{SystemError("write", path)};
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

} // namespace

RecordReader::RecordReader(std::string path, uint64_t length) : path_(std::move(path)), left_(length) {}

RecordReader::~RecordReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Hands out the complete lines in the buffer first and reads more only when none is left. A record
// split between two pieces stays in the buffer until its line end arrives. On an error post may be
// partly filled.
Result<bool> RecordReader::Next(KeptPost& post) {
    for (;;) {
        const size_t end = buffer_.find('\n', from_);
        if (end != std::string::npos) {
            if (!ParseRecord(std::string_view(buffer_).substr(from_, end - from_), post))
                return Error{"Can't read " + path_ + ": a record in it is damaged."};
            from_ = end + 1;
            return true;
        }
        // Drops the records already handed out in one go, so that only the beginning of an
        // unfinished record is moved to the front.
        buffer_.erase(0, from_);
        from_ = 0;
        // left_ counts down from the length given, not the file's size, so records appended after
        // that length are never seen. Bytes still in the buffer here have no line end and cannot
        // be a whole record.
        if (left_ == 0) {
            if (!buffer_.empty())
                return Error{"Can't read " + path_ + ": its last record is cut short."};
            return false;
        }
        // Opened on the first need to read: a reader of length 0 reports the end without touching
        // the file.
        if (fd_ < 0) {
            fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd_ < 0)
                return Error{SystemError("read", path_)};
        }
        constexpr size_t kPiece = 64 * 1024;
        const size_t had = buffer_.size();
        // With 100000 bytes left the first request is for 65536 and the next, if that came in
        // full, for 34464.
        buffer_.resize(had + static_cast<size_t>(std::min<uint64_t>(kPiece, left_)));
        const ssize_t got = ::read(fd_, buffer_.data() + had, buffer_.size() - had);
        if (got < 0 && errno == EINTR) {
            // Takes back the room added for the read; otherwise its zero bytes would be searched
            // as file content.
            buffer_.resize(had);
            continue;
        }
        if (got < 0)
            return Error{SystemError("read", path_)};
        if (got == 0)
            return Error{"Can't read " + path_ + ": it is shorter than recorded."};
        buffer_.resize(had + static_cast<size_t>(got));
        left_ -= static_cast<uint64_t>(got);
    }
}

WorkFolder::WorkFolder(std::string path) : path_(std::move(path)) {}

WorkFolder::~WorkFolder() {
    CloseFiles();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

std::string WorkFolder::File(const char* name) const {
    return BuildFileName(path_, name);
}

std::string WorkFolder::PagePath() const {
    return File(kPageFileName);
}

std::string WorkFolder::OrderPath() const {
    return File(kOrderFileName);
}

RecordReader WorkFolder::Records() const {
    // RecordReader can be neither copied nor moved, so it has to be built in the return statement
    // itself. Its length is that of the last Commit, which leaves out the records still pending.
    return RecordReader(File(kRecordsFileName), recordsBytes_);
}

Status WorkFolder::Open(const std::string& request, const FetchPosition& start) {
    // Lets Open be called again on the same object without leaking descriptors. The lock is not
    // among those closed, so it is kept and not taken a second time.
    CloseFiles();
    request_ = request;
    if (Status created = CreateComplexDirectory(path_); !created)
        return Error{created.ErrorText() + "."};
    // One fetch at a time in a work folder (the window's and a batch run's, say). The lock file
    // stays: removing it would let a second fetch lock a new one while the first still cleans up.
    if (lockFd_ < 0) {
        lockFd_ = ::open(File(kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd_ < 0)
            return Error{SystemError("open", File(kLockFileName))};
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            ::close(lockFd_);
            // Marks the lock as not held, so that a later Open tries for it again.
            lockFd_ = -1;
            if (held)
                return Error{"Another fetch of this blog is running; it keeps its posts in " + path_ + "."};
            return Error{SystemError("lock", File(kLockFileName))};
        }
    }
    // A false from TakeUp covers each reason alike, from no state at all to another request or a
    // damaged record, and Afresh then discards what the folder holds.
    if (TakeUp(request))
        return OpenFiles(false);
    return Afresh(start);
}

// Parses and checks everything into local variables and sets the members only at the end, so a
// refusal halfway leaves no mixture of old and new in memory. The files may already have been cut
// by then.
bool WorkFolder::TakeUp(const std::string& request) {
    const std::optional<std::string> state = ReadSmallFile(File(kStateFileName), kMaxStateBytes);
    if (!state)
        return false;
    std::map<std::string, std::string, std::less<>> fields;
    std::string_view rest = *state;
    bool first = true;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (first) {
            if (line != kStateFormat)
                return false;
            first = false;
            continue;
        }
        // Only the first blank separates name from value, so a request may contain blanks itself:
        // "request a b" gives the value "a b".
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos)
            return false;
        // emplace keeps the first value if a name comes twice.
        fields.emplace(std::string(line.substr(0, blank)), std::string(line.substr(blank + 1)));
    }
    // A missing field reads as empty text, which ParseNumber refuses, so a state lacking one of
    // the numbers is not taken up.
    const auto field = [&](const char* name) -> std::string_view {
        const auto found = fields.find(name);
        return found == fields.end() ? std::string_view() : std::string_view(found->second);
    };
    if (field("request") != request)
        return false;

    FetchPosition position;
    int64_t posts = 0;
    int32_t done = 0;
    int32_t head = 0;
    uint64_t postsBytes = 0;
    uint64_t recordsBytes = 0;
    if (!ParseNumber(field("stream"), position.stream) || !ParseNumber(field("next"), position.next) ||
        !ParseNumber(field("streamPosts"), position.streamPosts) ||
        !ParseNumber(field("total"), position.total) ||
        !ParseNumber(field("earlierTotal"), position.earlierTotal) || !ParseNumber(field("done"), done) ||
        !ParseNumber(field("head"), head) || !ParseNumber(field("posts"), posts) ||
        !ParseNumber(field("postsBytes"), postsBytes) || !ParseNumber(field("recordsBytes"), recordsBytes))
        return false;
    // "-" stands for no value, which differs from a before of 0.
    if (field("before") != "-") {
        int64_t before = 0;
        if (!ParseNumber(field("before"), before))
            return false;
        position.before = before;
    }
    position.done = done != 0;

    // The files must hold at least what the state recorded; what lies beyond it was appended by
    // a fetch that stopped before it could record it, and is cut off.
    struct stat info {};
    for (const auto& [name, length] :
         {std::pair{kPostsFileName, postsBytes}, std::pair{kRecordsFileName, recordsBytes}}) {
        const std::string file = File(name);
        // lstat does not follow a link, so a link in place of either file is refused before
        // truncate could cut the file it points to.
        if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<uint64_t>(info.st_size) < length ||
            ::truncate(file.c_str(), static_cast<off_t>(length)) != 0)
            return false;
    }
    // The head file matters only if the state counts it. One saved just before a crash, with no
    // Commit after it, is ignored and HasHead stays false.
    if (head != 0 && (::lstat(File(kHeadFileName).c_str(), &info) != 0 || !S_ISREG(info.st_mode)))
        return false;

    // The records, read a piece at a time: only the posts' ids stay in memory.
    PostIdSet ids;
    int64_t count = 0;
    uint64_t lastEnd = 0;
    RecordReader records(File(kRecordsFileName), recordsBytes);
    for (KeptPost post;;) {
        const Result<bool> next = records.Next(post);
        if (!next)
            return false;
        if (!next.Value())
            break;
        // The texts must lie within the posts file, in order and without overlap. Stopping once
        // count passes posts avoids reading on through surplus records.
        if (post.end > postsBytes || post.begin < lastEnd || ++count > posts)
            return false;
        lastEnd = post.end;
        if (post.hasId)
            ids.Insert(post.id);
    }
    // Catches the other case, fewer records than the state counted.
    if (count != posts)
        return false;

    position_ = position;
    postCount_ = count;
    ids_ = std::move(ids);
    hasHead_ = head != 0;
    postsBytes_ = postsBytes;
    recordsBytes_ = recordsBytes;
    pendingRecords_.clear();
    return true;
}

Status WorkFolder::Afresh(const FetchPosition& start) {
    ::unlink(File(kStateFileName).c_str());
    // The posts and records files are not removed here: OpenFiles(true) empties them. No state is
    // written either, so a fetch that stops before its first Commit begins again from the start.
    for (const char* name : {kHeadFileName, kPageFileName, kOrderFileName})
        ::unlink(File(name).c_str());
    position_ = start;
    postCount_ = 0;
    ids_.Clear();
    hasHead_ = false;
    postsBytes_ = 0;
    recordsBytes_ = 0;
    pendingRecords_.clear();
    return OpenFiles(true);
}

Status WorkFolder::OpenFiles(bool truncate) {
    // O_APPEND puts each write at the end of the file, which after TakeUp is exactly the recorded
    // length. That keeps the offsets Append works out equal to where the bytes land.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : 0);
    postsFd_ = ::open(File(kPostsFileName).c_str(), flags, 0600);
    if (postsFd_ < 0)
        return Error{SystemError("open", File(kPostsFileName))};
    recordsFd_ = ::open(File(kRecordsFileName).c_str(), flags, 0600);
    if (recordsFd_ < 0)
        return Error{SystemError("open", File(kRecordsFileName))};
    return {};
}

// Safe to repeat, as each descriptor is set to -1 once closed.
void WorkFolder::CloseFiles() {
    for (int* fd : {&postsFd_, &recordsFd_, &readFd_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

Status WorkFolder::SaveHead(std::string_view head) {
    if (Status written = WriteFileAtomically(File(kHeadFileName), head); !written)
        return Error{written.ErrorText() + "."};
    hasHead_ = true; // recorded with the next Commit
    return {};
}

// A head file that is missing, not regular or over kMaxHeadBytes gives the same error, since
// ReadSmallFile does not tell them apart.
Result<std::string> WorkFolder::Head() const {
    std::optional<std::string> head = ReadSmallFile(File(kHeadFileName), kMaxHeadBytes);
    if (!head)
        return Error{"Can't read " + File(kHeadFileName) + "."};
    return std::move(*head);
}

Status WorkFolder::Append(std::string_view text, KeptPost post) {
    // The range leaves out the line end. With postsBytes_ at 0, the text "abc" gets begin 0 and
    // end 3, its line end is byte 3, and the next post begins at 4.
    post.begin = postsBytes_;
    post.end = postsBytes_ + text.size();
    if (Status written = WriteAll(postsFd_, text, File(kPostsFileName)); !written)
        return written;
    if (Status written = WriteAll(postsFd_, "\n", File(kPostsFileName)); !written)
        return written;
    postsBytes_ = post.end + 1;
    // The record waits in memory until Commit, so Records does not show this post yet although
    // PostCount and Holds do.
    AppendRecord(pendingRecords_, post);
    if (post.hasId)
        ids_.Insert(post.id);
    ++postCount_;
    return {};
}

Status WorkFolder::Commit(const FetchPosition& position) {
    if (Status written = WriteAll(recordsFd_, pendingRecords_, File(kRecordsFileName)); !written)
        return written;
    // Must come before the clear, which would make the size 0.
    recordsBytes_ += pendingRecords_.size();
    pendingRecords_.clear();
    // The posts and their records are on disk before the state that counts them.
    if (::fdatasync(postsFd_) != 0)
        return Error{SystemError("write", File(kPostsFileName))};
    if (::fdatasync(recordsFd_) != 0)
        return Error{SystemError("write", File(kRecordsFileName))};
    // Set only after both syncs have succeeded, so that WriteState records a position whose posts
    // have reached the disk.
    position_ = position;
    return WriteState();
}

// The names written here must match those TakeUp looks up: one that it requires but does not find
// makes it refuse the state. The request is written as it is, and a line end inside it would break
// the file into wrong lines.
Status WorkFolder::WriteState() const {
    std::string state = std::string(kStateFormat) + "\n";
    const auto line = [&state](const char* name, const std::string& value) {
        state += name;
        state += ' ' + value + '\n';
    };
    line("request", request_);
    line("stream", std::to_string(position_.stream));
    line("next", std::to_string(position_.next));
    line("before", position_.before ? std::to_string(*position_.before) : "-");
    line("streamPosts", std::to_string(position_.streamPosts));
    line("total", std::to_string(position_.total));
    line("earlierTotal", std::to_string(position_.earlierTotal));
    line("done", position_.done ? "1" : "0");
    line("head", hasHead_ ? "1" : "0");
    line("posts", std::to_string(postCount_));
    line("postsBytes", std::to_string(postsBytes_));
    line("recordsBytes", std::to_string(recordsBytes_));
    if (Status written = WriteFileAtomically(File(kStateFileName), state); !written)
        return Error{written.ErrorText() + "."};
    return {};
}

Status WorkFolder::ReadPost(const KeptPost& post, std::string& out) {
    const std::string path = File(kPostsFileName);
    // postsFd_ is open for writing only, so reading has its own descriptor, kept for later calls
    // until CloseFiles.
    if (readFd_ < 0)
        readFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (readFd_ < 0)
        return Error{SystemError("read", path)};
    // Sets the exact length first; the loop then fills it, as one pread may return less than
    // asked. pread takes its offset with each call, so posts can be read in any order.
    out.resize(post.end - post.begin);
    for (size_t done = 0; done < out.size();) {
        const ssize_t got =
            ::pread(readFd_, out.data() + done, out.size() - done, static_cast<off_t>(post.begin + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error{SystemError("read", path)};
        if (got == 0)
            return Error{"Can't read " + path + ": it is shorter than recorded."};
        done += static_cast<size_t>(got);
    }
    return {};
}

// The lock file stays, and its lock is held until the object is destroyed. The write descriptors
// are closed, so another Open is needed before posts can be appended again.
void WorkFolder::Remove() {
    CloseFiles();
    ::unlink(File(kStateFileName).c_str());
    for (const char* name : {kPostsFileName, kRecordsFileName, kHeadFileName, kPageFileName, kOrderFileName})
        ::unlink(File(name).c_str());
}

} // namespace ql::blogs
