#pragma once

#include "xml_document_source.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ql {

// Keeps the parsed document of the last file loaded, so generating again from an unchanged
// file skips the parse. A file counts as unchanged while its path, size, modification time and
// inode are; anything else is parsed afresh. Safe to use from several threads.
class XmlDocumentCache final : public XmlDocumentSource {
  public:
    std::shared_ptr<const XmlDocument> Load(const std::string& path, XmlParseError& error) override;

    // Forgets the kept document; it is freed when the last generation using it ends. The
    // document is handed back so the caller can choose the thread that frees it.
    std::shared_ptr<const XmlDocument> Drop();

    // Whether a document of path, as the file now is, is kept.
    bool Holds(const std::string& path) const;

  private:
    struct FileKey {
        std::string path;
        uint64_t size = 0;
        int64_t modifiedNs = 0;
        uint64_t inode = 0;
        uint64_t device = 0;
        bool operator==(const FileKey&) const = default;
    };
    static bool KeyOf(const std::string& path, FileKey& key);

    mutable std::mutex mutex_;
    FileKey key_;
    std::shared_ptr<const XmlDocument> document_;
};

} // namespace ql
