#pragma once

#include "services/xml/xml_post_index.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ql {

// Keeps the index of the last file loaded, so generating again from an unchanged file skips the
// read and the check. A file counts as unchanged while its path, size, modification time and
// inode are, and it is read with the same options; anything else is parsed afresh. A folder is
// never kept (its files may change without it). Safe to use from several threads.
class XmlPostIndexCache final : public XmlPostIndexSource {
  public:
    XmlIndexLoad Load(const std::string& path, const std::atomic<bool>* cancel,
                      const V2ReadOptions& options = {}) override;

    // Forgets the kept index; it is freed when the last generation using it ends. The index is
    // handed back so the caller can choose the thread that frees it.
    std::shared_ptr<const XmlPostIndex> Drop();

    // Whether an index of path, as the file now is, is kept.
    bool Holds(const std::string& path) const;

  private:
    struct FileKey {
        std::string path;
        uint64_t size = 0;
        int64_t modifiedNs = 0;
        uint64_t inode = 0;
        uint64_t device = 0;
        bool textPostPictures = false;
        bool operator==(const FileKey&) const = default;
    };
    static bool KeyOf(const std::string& path, FileKey& key);

    mutable std::mutex mutex_;
    FileKey key_;
    std::shared_ptr<const XmlPostIndex> index_;
};

} // namespace ql
