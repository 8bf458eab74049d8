#pragma once

#include <string>
#include <string_view>

namespace ql {

// Writes a file through a temporary file in the same folder that replaces the target only
// on Commit, so a failed or abandoned write leaves any existing file untouched.
class AtomicFile {
  public:
    explicit AtomicFile(std::string targetPath);
    ~AtomicFile(); // discards the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open(std::string& error);
    bool Write(const char* data, size_t size);
    // Flushes the data to disk and renames the temporary file over the target.
    bool Commit(std::string& error);
    void Discard();

    const std::string& LastError() const { return lastError_; }

  private:
    std::string targetPath_;
    std::string tempPath_;
    int fd_ = -1;
    std::string lastError_;
};

// Replaces the file at path with exactly these bytes, atomically.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

// Writes UTF-8 text (no byte-order mark) to a file, atomically.
bool WriteTextFile(const std::string& path, std::string_view utf8Text, std::string& error);

} // namespace ql
