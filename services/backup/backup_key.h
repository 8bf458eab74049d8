#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ql {

// What tells whether a backup file is still the one that was read: its path, size, modification
// time and inode. A file that changes in place or is replaced gets another key.
struct BackupKey {
    std::string path;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    bool operator==(const BackupKey&) const = default;
};

// The key of the file at path as it is now; none for a folder or a path that cannot be looked at.
std::optional<BackupKey> KeyOfBackup(const std::string& path);

} // namespace ql
