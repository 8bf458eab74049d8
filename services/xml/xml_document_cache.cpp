#include "xml_document_cache.h"

#include <sys/stat.h>

namespace ql {

bool XmlDocumentCache::KeyOf(const std::string& path, FileKey& key) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    key.path = path;
    key.size = uint64_t(info.st_size);
    key.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    key.inode = uint64_t(info.st_ino);
    key.device = uint64_t(info.st_dev);
    return true;
}

std::shared_ptr<const XmlDocument> XmlDocumentCache::Load(const std::string& path, XmlParseError& error) {
    // The key is taken before the parse: a file changed while it is read gets a new key, so
    // the next load does not trust what this one read.
    FileKey key;
    const bool keyed = KeyOf(path, key);
    std::shared_ptr<const XmlDocument> dropped;
    {
        std::lock_guard lock(mutex_);
        if (keyed && document_ && key_ == key)
            return document_;
        // A kept document of another file is of no more use; let it go before the new parse
        // needs the memory.
        dropped = std::move(document_);
        key_ = {};
    }
    dropped.reset();

    auto document = std::make_shared<XmlDocument>();
    if (!document->Load(path, false)) {
        error = document->ParseError();
        return nullptr;
    }
    if (keyed) {
        std::lock_guard lock(mutex_);
        key_ = key;
        document_ = document;
    }
    return document;
}

std::shared_ptr<const XmlDocument> XmlDocumentCache::Drop() {
    std::lock_guard lock(mutex_);
    key_ = {};
    return std::move(document_);
}

bool XmlDocumentCache::Holds(const std::string& path) const {
    FileKey key;
    if (!KeyOf(path, key))
        return false;
    std::lock_guard lock(mutex_);
    return document_ && key_ == key;
}

} // namespace ql
