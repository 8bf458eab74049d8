#include "services/histories/history_list.h"

#include "services/files/atomic_file.h"
#include "services/files/read_to_end.h"
#include "services/support/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

// A history keeps at most kMaxEntries texts typed into one field; even entries of thirty
// kilobytes each fit in this. A larger file is no history of ours, and reading it at every start
// would only cost memory and time.
constexpr size_t kMaxFileBytes = 1024 * 1024;

// One entry per line, UTF-8: a backslash, CR and LF inside an entry are written \\, \r, \n so
// that every entry stays on its own line.
std::string EscapeEntry(const std::string& entry) {
    std::string line;
    line.reserve(entry.size());
    for (char c : entry) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return line;
}

std::string UnescapeEntry(const std::string& line) {
    std::string entry;
    entry.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            entry += line[i];
            continue;
        }
        char next = line[++i];
        entry += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    }
    return entry;
}

// What a file of this mode is, for a message: "a FIFO", "a device", ...
std::string KindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The bytes of the history file, nullopt when there is none (a dangling link included: the save
// creates the file it names). Only a regular file of at most kMaxFileBytes is read: the file is
// looked at before it is opened and opened without blocking, so a FIFO is never waited on and a
// device (a link to /dev/zero, say) is never read. When a file is refused that the save must
// leave alone, keptBecause says why.
Result<std::optional<std::string>> ReadHistoryFile(const std::string& path, std::string& keptBecause) {
    const auto notAFile = [&](mode_t mode) {
        const std::string what = path + " is " + KindOf(mode) + ", not a file";
        keptBecause = what + ", so the history is not written there.";
        return Error{what + ": the history starts empty and is not written there."};
    };
    const auto tooLarge = [&] {
        const std::string what =
            path + " is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MiB";
        keptBecause = what + ", so it is kept as it is rather than replaced.";
        return Error{what + ", far more than a history holds: the history starts empty and the file is kept "
                            "as it is."};
    };
    const auto unreadable = [&](const char* reason) {
        keptBecause = path + " could not be read, so it is kept as it is rather than replaced.";
        return Error{"Can't read " + path + ": " + reason};
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        // A loop of links, or a folder that can't be searched: no entries here to keep.
        return Error{"Can't read " + path + ": " + std::strerror(errno)};
    }
    if (!S_ISREG(info.st_mode))
        return notAFile(info.st_mode);
    if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes)
        return tooLarge();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return unreadable(std::strerror(errno));
    // The name may have been given to something else between the look and the open.
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return unreadable(std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return notAFile(info.st_mode);
    }
    Result<std::optional<std::string>> bytes = ReadToEnd(fd, kMaxFileBytes);
    ::close(fd);
    if (!bytes)
        return unreadable(bytes.ErrorText().c_str());
    if (!bytes.Value())
        return tooLarge(); // it grew after the look
    return bytes;
}

} // namespace

void HistoryList::Open(const std::string& fileName, const std::string& folder) {
    path_ = BuildFileName(folder, fileName);
    entries_.clear();
    keptBecause_.clear();
}

Status HistoryList::LoadEntries() {
    entries_.clear();
    keptBecause_.clear();
    Result<std::optional<std::string>> bytes = ReadHistoryFile(path_, keptBecause_);
    if (!bytes)
        return bytes.AsStatus();
    if (!bytes.Value())
        return {}; // nothing recorded yet
    std::istringstream in(std::move(*bytes.Value()));
    std::string line;
    std::vector<std::string> read;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            read.push_back(UnescapeEntry(line));
    }
    // Recorded oldest first, so the same rules (no duplicates, the limit) hold for any file.
    for (auto entry = read.rbegin(); entry != read.rend(); ++entry)
        AddEntry(*entry);
    return {};
}

Status HistoryList::SaveEntries() const {
    if (!keptBecause_.empty())
        return Error{keptBecause_};
    std::string text;
    for (const std::string& entry : entries_)
        text += EscapeEntry(entry) + "\n";
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0) {
        // Something put there since the load (or a file never loaded) that is not a file: a FIFO
        // would block the write, a device would take it, and neither keeps a history.
        if (!S_ISREG(info.st_mode))
            return Error{path_ + " is " + KindOf(info.st_mode) +
                         ", not a file, so the history is not written there."};
    } else if (errno == ELOOP) {
        // A link that loops names no file and holds no entries: the history takes its place (the
        // file layer follows links, and refuses a loop as a shell redirect would).
        ::unlink(path_.c_str());
    }
    return WriteFileAtomically(path_, text);
}

void HistoryList::AddEntry(const std::string& text) {
    if (text.empty())
        return;
    entries_.erase(std::remove(entries_.begin(), entries_.end(), text), entries_.end());
    entries_.insert(entries_.begin(), text);
    if (entries_.size() > kMaxEntries)
        entries_.resize(kMaxEntries);
}

} // namespace ql
