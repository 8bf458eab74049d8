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
    std::shared_ptr<const JsonTextPosts> json; // API v2
};

// A backup written through an atomic file in pieces of a megabyte, not a call per post. The first
// failure is kept, and what is written after it is dropped: Commit tells it.
class BackupWriter {
  public:
    explicit BackupWriter(const std::string& path) : file_(path) { status_ = file_.Open(); }
    bool Ok() const { return status_.Ok(); }
    void Write(std::string_view bytes) {
        if (!status_)
            return;
        buffer_.append(bytes);
        if (buffer_.size() >= kPiece)
            Flush();
    }
    // Keeps a failure of the caller's own, which Commit tells.
    void Fail(Status failure) {
        if (status_ && !failure)
            status_ = std::move(failure);
    }
    Status Commit() {
        Flush();
        if (status_)
            status_ = file_.Commit();
        if (!status_ && !status_.ErrorText().ends_with('.'))
            return Error{status_.ErrorText() + "."};
        return status_;
    }

  private:
    static constexpr size_t kPiece = 1 << 20;
    void Flush() {
        if (status_)
            status_ = file_.Write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    AtomicFile file_;
    Status status_;
    std::string buffer_;
};

} // namespace ql::blogs
