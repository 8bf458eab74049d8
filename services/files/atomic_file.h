#pragma once

#include "services/support/result.h"

#include <string>
#include <string_view>

namespace ql {

// Writes a file the way a shell redirect would treat the path, plus atomicity for regular
// files. A regular file, or a new one, is written through a temporary file in the same folder
// that replaces it only on Commit (keeping its mode and, where the process may, its owner and
// group), so a failed or abandoned write leaves any existing file untouched. The temporary file
// has no name until Commit (O_TMPFILE) where the file system allows it, so even a process killed
// by SIGKILL leaves nothing behind; elsewhere it is a hidden file beside the target, which a
// signal that ends the process (SIGINT, SIGTERM, SIGHUP) removes. A symbolic link is followed and
// the file it points to is replaced. A file that is not regular (a device, a FIFO, a terminal,
// standard output), or a regular one whose folder cannot hold a temporary file, is written in
// place. A folder is refused.
class AtomicFile {
  public:
    // How the temporary file is made. Named is the way taken where the file system refuses a
    // file without a name; it is offered so that tests can reach that way on any file system.
    enum class Temporary { UnnamedWherePossible, Named };

    explicit AtomicFile(std::string targetPath, Temporary temporary = Temporary::UnnamedWherePossible);
    ~AtomicFile(); // discards the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // A regular file whose folder cannot hold a temporary file is refused instead of written in
    // place: for a file that must never be seen half written (a backup another read still
    // reads). Before Open.
    void RefuseInPlace() { refuseInPlace_ = true; }

    Status Open();
    Status Write(const char* data, size_t size);
    // Flushes the data to disk, names an unnamed temporary file and renames it over the target.
    Status Commit();
    void Discard();

  private:
    Status OpenInPlace(const std::string& path);
    Status Fail(std::string text);
    // Gives the unnamed temporary file a hidden name beside the target, which the rename then
    // moves over it (a link cannot replace an existing name).
    Status NameUnnamedFile();

    std::string targetPath_; // as given, for messages
    Temporary temporary_;
    std::string replacedPath_; // the file the temporary file replaces, links followed
    std::string tempPath_;     // the temporary file's name while it has one
    int fd_ = -1;
    bool inPlace_ = false;
    bool refuseInPlace_ = false;
    bool unnamed_ = false; // fd_ is a file made with O_TMPFILE, not yet linked
    int cleanupSlot_ = -1;
    std::string lastError_; // the first failure, which a later Commit reports
};

// Replaces the file at path with exactly these bytes, atomically.
Status WriteFileAtomically(const std::string& path, std::string_view bytes);

// Writes UTF-8 text (no byte-order mark) to a file, atomically.
Status WriteTextFile(const std::string& path, std::string_view utf8Text);

} // namespace ql
