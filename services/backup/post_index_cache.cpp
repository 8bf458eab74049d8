#include "services/backup/post_index_cache.h"

namespace ql {

Result<std::shared_ptr<const PostIndex>>
PostIndexCache::Load(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options) {
    // The key is taken before the read: a file changed while it is read gets a new key, so
    // the next load does not trust what this one read.
    const std::optional<BackupKey> key = KeyOfBackup(path);
    std::shared_ptr<const PostIndex> dropped;
    {
        std::lock_guard lock(mutex_);
        if (key && index_ && key_ == *key && textPostPictures_ == options.textPostPictures)
            return index_;
        // A kept index of another file is of no more use; let it go before the new read.
        dropped = std::move(index_);
        key_ = {};
    }
    dropped.reset();

    Result<std::shared_ptr<const PostIndex>> load = OpenBackup(path, cancel, options);
    if (load && key) {
        std::lock_guard lock(mutex_);
        key_ = *key;
        textPostPictures_ = options.textPostPictures;
        index_ = load.Value();
    }
    return load;
}

std::shared_ptr<const PostIndex> PostIndexCache::Drop() {
    std::lock_guard lock(mutex_);
    key_ = {};
    return std::move(index_);
}

bool PostIndexCache::Holds(const std::string& path) const {
    const std::optional<BackupKey> key = KeyOfBackup(path);
    if (!key)
        return false;
    std::lock_guard lock(mutex_);
    return index_ && key_ == *key;
}

} // namespace ql
