#pragma once

#include "services/files/atomic_file.h"
#include "services/json/json_backup.h"
#include "services/support/result.h"
#include "services/xml/xml_backup.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ql::blogs {

// A post's id as a number: decimal digits only, as API v1 and v2 give them.
inline std::optional<uint64_t> ParsePostId(std::string_view text) {
    uint64_t id = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, id);
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return id;
}

// The backup an update adds to: the ids of its posts, and the backup itself, whose posts follow
// the new ones.
struct KeptBackup {
    std::unordered_set<uint64_t> ids;
    int64_t posts = 0;
    std::shared_ptr<const XmlPostIndex> xml;   // API v1
    std::shared_ptr<const JsonPostIndex> json; // API v2
};

// A backup written through an atomic file in pieces of a megabyte, not a call per post.
class BackupWriter {
  public:
    explicit BackupWriter(const std::string& path) : file_(path) {}
    Status Open() { return file_.Open(); }
    Status Write(std::string_view bytes) {
        buffer_.append(bytes);
        return buffer_.size() < kPiece ? Status() : Flush();
    }
    Status Commit() {
        if (Status flushed = Flush(); !flushed)
            return flushed;
        return file_.Commit();
    }

  private:
    static constexpr size_t kPiece = 1 << 20;
    Status Flush() {
        Status written = file_.Write(buffer_.data(), buffer_.size());
        buffer_.clear();
        return written;
    }
    AtomicFile file_;
    std::string buffer_;
};

} // namespace ql::blogs
