/*
 * Takes a file's identity from a single stat call, which follows symbolic links, so a link gets
 * the size, time and inode of its target.
 */
#include "services/backup/backup_key.h"

#include <sys/stat.h>

namespace ql {

std::optional<BackupKey> KeyOfBackup(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return std::nullopt;
    BackupKey key;
    key.path = path;
    key.size = uint64_t(info.st_size);
    key.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    key.inode = uint64_t(info.st_ino);
    key.device = uint64_t(info.st_dev);
    return key;
}

} // namespace ql
