#include "services/histories/history_list.h"

#include "services/files/atomic_file.h"
#include "services/support/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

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

} // namespace

void HistoryList::Open(const std::string& fileName, const std::string& folder) {
    path_ = BuildFileName(folder, fileName);
    entries_.clear();
    unreadFile_ = false;
}

Status HistoryList::LoadEntries() {
    entries_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec) && !ec)
        return {}; // nothing recorded yet
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        Error failed{"Can't read " + path_ + ": " + std::strerror(errno)};
        // A file that holds entries (not a dangling or looping link) is kept for the user.
        std::error_code kind;
        unreadFile_ = std::filesystem::is_regular_file(path_, kind);
        return failed;
    }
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
    if (unreadFile_)
        return Error{path_ + " could not be read, so it is kept as it is rather than replaced."};
    std::string text;
    for (const std::string& entry : entries_)
        text += EscapeEntry(entry) + "\n";
    // A link that loops names no file and holds no entries: the history takes its place (the
    // file layer follows links, and refuses a loop as a shell redirect would).
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0 && errno == ELOOP)
        ::unlink(path_.c_str());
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
