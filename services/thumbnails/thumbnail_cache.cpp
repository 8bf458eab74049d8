/*
 * Keeps byte strings in a folder under names hashed from their addresses, and holds their total
 * size to a cap. Three records describe the folder and must change together: entries_ by name,
 * byAge_ by stamp and name, and total_. Find, Store, Remove and StoredBytes take the mutex and
 * then call IndexOnce, which on first use fills the records from the files' sizes and modification
 * times. Find gives a file a new stamp, and Store evicts from the oldest stamp on until the total
 * fits.
 */
#include "services/thumbnails/thumbnail_cache.h"

#include "services/files/atomic_file.h"
#include "services/settings_store/settings_store.h"
#include "services/support/paths.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace ql {
namespace {

constexpr std::string_view kSuffix = ".thumb";
constexpr size_t kHexLength = 64;
constexpr int64_t kMegabyte = 1000 * 1000;

bool IsCacheFileName(std::string_view name) {
    // 64 digits and the 6 characters of the suffix: 70 in all. Only lowercase digits count, as
    // toHex writes them.
    if (name.size() != kHexLength + kSuffix.size() || !name.ends_with(kSuffix))
        return false;
    for (const char c : name.substr(0, kHexLength))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

int64_t Nanoseconds(const timespec& time) {
    return int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

std::string ThumbnailCacheFolder() {
    return BuildFileName(UserCacheHome(), "Fernhollow/Quiverleaf/thumbnails");
}

int64_t ThumbnailCacheCapFromSettings() {
    const SettingsStore store;
    const Result<int32_t> megabytes = store.ReadNumber(settings_keys::kThumbnailCacheMB);
    const int32_t value = megabytes && megabytes.Value() >= 0 ? megabytes.Value()
                                                              : settings_keys::kThumbnailCacheMB.defaultValue;
    // Multiplied in 64 bits: 3000 MB are 3000000000 bytes, more than a signed 32-bit number holds.
    return int64_t(value) * kMegabyte;
}

ThumbnailCache::ThumbnailCache(std::string folder, int64_t capBytes)
    : folder_(std::move(folder)), capBytes_(capBytes < 0 ? 0 : capBytes) {}

std::string ThumbnailCache::FileNameOf(const std::string& url) {
    const QByteArray hash = QCryptographicHash::hash(
        QByteArray::fromRawData(url.data(), qsizetype(url.size())), QCryptographicHash::Sha256);
    return hash.toHex().toStdString() + std::string(kSuffix);
}

void ThumbnailCache::IndexOnce() {
    if (indexed_)
        return;
    // Set before the folder is opened, so a missing folder is not listed later; Store records what
    // it adds itself.
    indexed_ = true;
    DIR* folder = opendir(folder_.c_str());
    if (!folder)
        return; // made on the first store
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat status {};
        if (!IsCacheFileName(name) ||
            fstatat(dirfd(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        const Entry kept{int64_t(status.st_size), Nanoseconds(status.st_mtim)};
        entries_[name] = kept;
        // The name in the key keeps two files with the same stamp apart.
        byAge_[{kept.stamp, name}] = kept.bytes;
        total_ += kept.bytes;
        lastStamp_ = std::max(lastStamp_, kept.stamp);
    }
    closedir(folder);
}

int64_t ThumbnailCache::NextStamp() {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Stamps strictly increase even when the clock stands still or is set back: after 500, a clock
    // at 480 gives 501.
    lastStamp_ = std::max(now, lastStamp_ + 1);
    return lastStamp_;
}

void ThumbnailCache::Touch(const std::string& name, int64_t stamp) {
    // The access time is left alone. A stamp of 1500000000 becomes 1 second and 500000000
    // nanoseconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(stamp / 1'000'000'000), long(stamp % 1'000'000'000)}};
    utimensat(AT_FDCWD, BuildFileName(folder_, name).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void ThumbnailCache::Forget(const std::string& name) {
    const auto found = entries_.find(name);
    if (found == entries_.end())
        return;
    // The entry's stamp is needed to find its key in byAge_, so the entry itself is erased last.
    byAge_.erase({found->second.stamp, name});
    total_ -= found->second.bytes;
    entries_.erase(found);
}

std::optional<std::string> ThumbnailCache::Find(const std::string& url) {
    const std::string name = FileNameOf(url);
    const std::lock_guard lock(mutex_);
    IndexOnce();
    const auto found = entries_.find(name);
    if (found == entries_.end())
        return std::nullopt;
    std::ifstream file(BuildFileName(folder_, name), std::ios::binary);
    std::ostringstream bytes;
    if (file.is_open())
        bytes << file.rdbuf();
    if (!file.is_open() || file.bad()) {
        Forget(name); // removed behind our back
        return std::nullopt;
    }
    // Used now: it goes out last.
    Entry& entry = found->second;
    // The stamp is part of the key, so a new stamp means taking the old key out and putting
    // another in.
    byAge_.erase({entry.stamp, name});
    entry.stamp = NextStamp();
    byAge_[{entry.stamp, name}] = entry.bytes;
    Touch(name, entry.stamp);
    return std::move(bytes).str();
}

Status ThumbnailCache::Store(const std::string& url, std::string_view bytes) {
    // Not an error. Bytes over the cap would push out every other file and then themselves.
    if (int64_t(bytes.size()) > capBytes_)
        return {};
    const std::string name = FileNameOf(url);
    const std::lock_guard lock(mutex_);
    IndexOnce();
    if (Status made = CreateComplexDirectory(folder_); !made)
        return made;
    // Only the user reads what they looked at.
    chmod(folder_.c_str(), 0700);
    if (Status written = WriteFileAtomically(BuildFileName(folder_, name), bytes); !written)
        return written;
    // Drops the record of a file just replaced, so that its old size is not counted as well; a new
    // name has none.
    Forget(name);
    const Entry kept{int64_t(bytes.size()), NextStamp()};
    entries_[name] = kept;
    byAge_[{kept.stamp, name}] = kept.bytes;
    total_ += kept.bytes;
    Touch(name, kept.stamp);
    EvictOverCap();
    return {};
}

void ThumbnailCache::EvictOverCap() {
    while (total_ > capBytes_ && !byAge_.empty()) {
        // A copy, because Forget erases the map node that holds the name.
        const std::string name = byAge_.begin()->first.second;
        unlink(BuildFileName(folder_, name).c_str());
        Forget(name);
    }
}

void ThumbnailCache::Remove(const std::string& url) {
    const std::string name = FileNameOf(url);
    const std::lock_guard lock(mutex_);
    IndexOnce();
    if (entries_.count(name) == 0)
        return;
    unlink(BuildFileName(folder_, name).c_str());
    Forget(name);
}

int64_t ThumbnailCache::StoredBytes() {
    const std::lock_guard lock(mutex_);
    IndexOnce();
    return total_;
}

} // namespace ql
