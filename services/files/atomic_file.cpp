#include "atomic_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Writing through a symbolic link replaces the file it points to, not the link.
std::string ResolveTarget(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
        if (!ec)
            return resolved.string();
    }
    return path;
}

mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

AtomicFile::AtomicFile(std::string targetPath) : targetPath_(ResolveTarget(targetPath)) {}

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Open(std::string& error) {
    Discard();
    std::filesystem::path target(targetPath_);
    if (target.filename().empty()) {
        error = lastError_ = "Not a file name: " + targetPath_;
        return false;
    }
    // The rename that replaces a file needs only the folder's permission. A file the user may
    // not write (made read-only, say) refuses the write as a plain write to it would.
    struct stat current {};
    if (::stat(targetPath_.c_str(), &current) == 0 && S_ISREG(current.st_mode)) {
        int probe = ::open(targetPath_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) {
            error = lastError_ = SystemError("Can't write " + targetPath_);
            return false;
        }
        ::close(probe);
    }
    std::filesystem::path folder = target.parent_path();
    std::string pattern = (folder.empty() ? std::string() : folder.string() + "/") + "." +
                          target.filename().string() + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        error = lastError_ = SystemError("Can't create " + targetPath_);
        return false;
    }
    tempPath_ = name.data();
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat existing {};
    mode_t mode =
        stat(targetPath_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~CurrentUmask());
    fchmod(fd_, mode);
    return true;
}

bool AtomicFile::Write(const char* data, size_t size) {
    if (fd_ < 0)
        return false;
    while (size > 0) {
        ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            lastError_ = SystemError("Can't write " + targetPath_);
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFile::Commit(std::string& error) {
    if (fd_ < 0) {
        error = lastError_.empty() ? "The file is not open: " + targetPath_ : lastError_;
        return false;
    }
    if (::fsync(fd_) != 0) {
        error = lastError_ = SystemError("Can't write " + targetPath_);
        Discard();
        return false;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        error = lastError_ = SystemError("Can't write " + targetPath_);
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    if (std::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
        error = lastError_ = SystemError("Can't replace " + targetPath_);
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    tempPath_.clear();
    return true;
}

void AtomicFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    AtomicFile file(path);
    if (!file.Open(error))
        return false;
    if (!file.Write(bytes.data(), bytes.size())) {
        error = file.LastError();
        return false;
    }
    return file.Commit(error);
}

bool WriteTextFile(const std::string& path, std::string_view utf8Text, std::string& error) {
    return WriteFileAtomically(path, utf8Text, error);
}

} // namespace ql
