#pragma once

#include "services/support/result.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ql {

// Where the thumbnails are kept: $XDG_CACHE_HOME/Fernhollow/Quiverleaf/thumbnails (~/.cache when
// XDG_CACHE_HOME is not set).
std::string ThumbnailCacheFolder();

// The cache's size cap from the settings file ("Thumbnail Cache Size", in MB): the default for
// a missing, unreadable or negative value; 0 keeps nothing on disk.
int64_t ThumbnailCacheCapFromSettings();

// Pictures kept on disk between runs, one file per address, named by the SHA-256 of the
// address, each written atomically (services/files/atomic_file.h). The files together stay
// within the cap: after each store, the files used longest ago go out first (a file's time is
// that of its last store or find, kept as its modification time, so the order outlives the run).
// Files of other names in the folder are neither counted nor removed. Any thread.
class ThumbnailCache {
  public:
    ThumbnailCache(std::string folder, int64_t capBytes);
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    // The bytes stored for url; none when nothing is stored or the file cannot be read.
    std::optional<std::string> Find(const std::string& url);
    // Keeps bytes for url, then removes the oldest files over the cap (bytes larger than the
    // whole cap are not kept). An error when the folder or the file cannot be written.
    Status Store(const std::string& url, std::string_view bytes);
    // Forgets url's file (one that turned out not to be a picture).
    void Remove(const std::string& url);

    // What the kept files hold together, in bytes.
    int64_t StoredBytes();
    const std::string& Folder() const { return folder_; }
    int64_t CapBytes() const { return capBytes_; }

    // The file name of url's picture: its SHA-256 in hexadecimal and ".thumb".
    static std::string FileNameOf(const std::string& url);

  private:
    struct Entry {
        int64_t bytes = 0;
        int64_t stamp = 0; // nanoseconds since the epoch; newer is larger
    };

    void IndexOnce();    // lists the folder's files on first use; with mutex_ held
    int64_t NextStamp(); // with mutex_ held
    void Touch(const std::string& name, int64_t stamp);
    void Forget(const std::string& name);
    void EvictOverCap();

    const std::string folder_;
    const int64_t capBytes_;
    std::mutex mutex_;
    bool indexed_ = false;
    int64_t total_ = 0;
    int64_t lastStamp_ = 0;
    std::unordered_map<std::string, Entry> entries_;
    std::map<std::pair<int64_t, std::string>, int64_t> byAge_; // (stamp, name) -> bytes
};

} // namespace ql
