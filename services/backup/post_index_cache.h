#pragma once

#include "services/backup/backup_key.h"
#include "services/backup/open_backup.h"

#include <memory>
#include <mutex>
#include <string>

namespace ql {

// Keeps the index of the last backup loaded, so generating again from an unchanged file skips
// the read and the check. A file counts as unchanged while its key (BackupKey) does and it is
// read with the same options; anything else is read afresh. A folder is never kept (its files may
// change without it). Safe to use from several threads.
class PostIndexCache final : public PostIndexSource {
  public:
    Result<std::shared_ptr<const PostIndex>> Load(const std::string& path, const std::atomic<bool>* cancel,
                                                  const ReadOptions& options = {}) override;

    // Forgets the kept index; it is freed when the last generation using it ends. The index is
    // handed back so the caller can choose the thread that frees it.
    std::shared_ptr<const PostIndex> Drop();

    // Whether an index of path, as the file now is, is kept.
    bool Holds(const std::string& path) const;

  private:
    mutable std::mutex mutex_;
    BackupKey key_;
    bool textPostPictures_ = false;
    std::shared_ptr<const PostIndex> index_;
};

} // namespace ql
