#include "services/xml/xml_post_index_cache.h"

#include <sys/stat.h>

namespace ql {

bool XmlPostIndexCache::KeyOf(const std::string& path, FileKey& key) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    key.path = path;
    key.size = uint64_t(info.st_size);
    key.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    key.inode = uint64_t(info.st_ino);
    key.device = uint64_t(info.st_dev);
    return true;
}

XmlIndexLoad XmlPostIndexCache::Load(const std::string& path, const std::atomic<bool>* cancel,
                                     const V2ReadOptions& options) {
    // The key is taken before the read: a file changed while it is read gets a new key, so
    // the next load does not trust what this one read.
    FileKey key;
    const bool keyed = KeyOf(path, key);
    key.textPostPictures = options.textPostPictures;
    std::shared_ptr<const XmlPostIndex> dropped;
    {
        std::lock_guard lock(mutex_);
        if (keyed && index_ && key_ == key) {
            XmlIndexLoad kept;
            kept.status = XmlLoadStatus::Loaded;
            kept.index = index_;
            return kept;
        }
        // A kept index of another file is of no more use; let it go before the new read.
        dropped = std::move(index_);
        key_ = {};
    }
    dropped.reset();

    XmlIndexLoad load = LoadPostIndex(path, cancel, options);
    if (load && keyed) {
        std::lock_guard lock(mutex_);
        key_ = key;
        index_ = load.index;
    }
    return load;
}

std::shared_ptr<const XmlPostIndex> XmlPostIndexCache::Drop() {
    std::lock_guard lock(mutex_);
    key_ = {};
    return std::move(index_);
}

bool XmlPostIndexCache::Holds(const std::string& path) const {
    FileKey key;
    if (!KeyOf(path, key))
        return false;
    std::lock_guard lock(mutex_);
    return index_ && key_ == key;
}

} // namespace ql
