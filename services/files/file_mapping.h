#pragma once

#include "services/support/result.h"

#include <cstddef>
#include <ctime>

namespace ql {

// What a read of a file that another program cut or rewrote meanwhile fails with.
inline constexpr const char* kFileChangedWhileRead = "The file changed while it was read.";

// A regular file's bytes mapped read-only, safe from the file shrinking beneath them. Reading a
// page the file no longer has would raise SIGBUS and end the program; here the pages from the
// faulting one on are replaced by zeros, the read goes on, and Unchanged() tells the caller that
// what it read is not the file. One process-wide handler serves every mapping.
class FileMapping {
  public:
    FileMapping() = default;
    ~FileMapping() { Release(); }
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Maps the first size bytes of the open regular file fd, which it keeps a duplicate of to
    // look at the file later. Fails where the system will not map it; the caller then reads the
    // file instead.
    Status Map(int fd, size_t size);
    void Release();

    bool Mapped() const { return data_ != nullptr; }
    const char* Data() const { return data_; }
    size_t Size() const { return size_; }

    // Fails with kFileChangedWhileRead when pages were cut from under the mapping, or the file's
    // size or modification time is no longer what it was when it was mapped: what was read from
    // the mapping is then no true copy of the file. Succeeds for no mapping.
    Status Unchanged() const;

  private:
    const char* data_ = nullptr;
    size_t size_ = 0;
    int fd_ = -1;
    int slot_ = -1; // the mapping's place among those the handler watches
    timespec modified_{};
};

} // namespace ql
