#pragma once

#include "services/blogs/post_id_set.h"
#include "services/files/atomic_file.h"
#include "services/json/json_backup.h"
#include "services/support/result.h"
#include "services/xml/xml_backup.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
    PostIdSet ids;
    int64_t posts = 0;
    std::shared_ptr<const XmlPostIndex> xml;   // API v1
    std::shared_ptr<const JsonTextPosts> json; // API v2
};

// A backup written through an atomic file in pieces of a megabyte, not a call per post. The first
// failure is kept, and what is written after it is dropped: Commit tells it. A cancel (the flag
// is looked at every few hundred writes and every piece) is such a failure: the temporary file
// is then discarded and the file at path stays as it was.
class BackupWriter {
  public:
    BackupWriter(const std::string& path, const std::atomic<bool>& cancel) : file_(path), cancel_(cancel) {
        // A kept backup is still read while its successor is written: never truncated in place.
        file_.RefuseInPlace();
        status_ = file_.Open();
    }
    bool Ok() const { return status_.Ok(); }
    void Write(std::string_view bytes) {
        if (!status_)
            return;
        buffer_.append(bytes);
        if (buffer_.size() >= kPiece)
            Flush();
        else if (++writes_ % kWritesPerLook == 0)
            LookAtCancel();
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
        if (!status_ && !status_.Cancelled() && !status_.ErrorText().ends_with('.'))
            return Error{status_.ErrorText() + "."};
        return status_;
    }

  private:
    static constexpr size_t kPiece = 1 << 20;
    static constexpr uint32_t kWritesPerLook = 256;
    void LookAtCancel() {
        if (status_ && cancel_.load())
            status_ = Error::Cancelled();
    }
    void Flush() {
        LookAtCancel();
        if (status_)
            status_ = file_.Write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    AtomicFile file_;
    const std::atomic<bool>& cancel_;
    Status status_;
    std::string buffer_;
    uint32_t writes_ = 0;
};

} // namespace ql::blogs
