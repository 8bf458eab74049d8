#include "services/files/atomic_file.h"

#include "services/files/temp_file_cleanup.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

// Symbolic links followed before a path counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Where a write to path lands once its symbolic links are followed.
struct LinkEnd {
    std::string path;            // the file to replace or create; empty with throughProcess
    bool throughProcess = false; // a link of /proc (/dev/stdout, /dev/fd/N): only the path as
                                 // given reaches the open file behind it
};

// Follows path's symbolic links one by one (a dangling link ends at the file it names, which is
// then created). nullopt with errno set on a loop.
std::optional<LinkEnd> FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        const std::filesystem::path name(current);
        const std::string folder = name.has_parent_path() ? name.parent_path().string() : ".";
        char* real = ::realpath(folder.c_str(), nullptr);
        if (!real)
            return LinkEnd{current}; // the write fails there with the system's reason
        const std::string canonical(real);
        std::free(real);
        if (canonical == "/proc" || StartsWith(canonical, "/proc/"))
            return LinkEnd{{}, true};
        const std::string full = (canonical == "/" ? "" : canonical) + "/" + name.filename().string();
        struct stat info {};
        if (::lstat(full.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return LinkEnd{full};
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(full.c_str(), target.data(), target.size() - 1);
        if (length < 0)
            return LinkEnd{full};
        const std::string next(target.data(), static_cast<size_t>(length));
        current = !next.empty() && next[0] == '/' ? next : canonical + "/" + next;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Gives the temporary file the owner, group and mode of the file it replaces, as far as the
// process may (an ordinary user cannot give a file away, but may keep a group of their own).
void TakeOverAttributes(int fd, const struct stat& existing) {
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    }
    ::fchmod(fd, existing.st_mode & 07777);
}

} // namespace

AtomicFile::AtomicFile(std::string targetPath) : targetPath_(std::move(targetPath)) {}

AtomicFile::~AtomicFile() {
    Discard();
}

Status AtomicFile::Fail(std::string text) {
    lastError_ = text;
    return Error{std::move(text)};
}

Status AtomicFile::OpenInPlace(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        return Fail(SystemError("Can't write " + targetPath_));
    inPlace_ = true;
    return {};
}

Status AtomicFile::Open() {
    Discard();
    if (std::filesystem::path(targetPath_).filename().empty()) {
        return Fail("Not a file name: " + targetPath_);
    }
    struct stat existing {};
    const bool exists = ::stat(targetPath_.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) { // a loop of links, a file where a folder belongs
        return Fail(SystemError("Can't write " + targetPath_));
    }
    if (exists && S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        return Fail(SystemError("Can't write " + targetPath_));
    }
    // A device, a FIFO or a terminal is written as a shell redirect writes it, never replaced.
    if (exists && !S_ISREG(existing.st_mode))
        return OpenInPlace(targetPath_);

    std::optional<LinkEnd> end = FollowLinks(targetPath_);
    if (!end) {
        return Fail(SystemError("Can't write " + targetPath_));
    }
    if (end->throughProcess) // standard output redirected to a file, say: that open file is meant
        return OpenInPlace(targetPath_);
    const std::string& target = end->path;

    // The rename that replaces a file needs only the folder's permission. A file the user may
    // not write (made read-only, say) refuses the write as a plain write to it would.
    if (exists) {
        int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) {
            return Fail(SystemError("Can't write " + targetPath_));
        }
        ::close(probe);
    }
    const std::filesystem::path targetName(target);
    const std::string pattern =
        targetName.parent_path().string() + "/." + targetName.filename().string() + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int createError = 0;
    {
        CleanupSignalsHeld held;
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        createError = errno;
        if (fd_ >= 0)
            cleanupSlot_ = RememberTemporaryFile(name.data());
    }
    if (fd_ < 0) {
        // A folder the user may not write, holding a file they may: written in place.
        if (exists && (createError == EACCES || createError == EPERM))
            return OpenInPlace(target);
        errno = createError;
        return Fail(SystemError("Can't create " + targetPath_));
    }
    tempPath_ = name.data();
    replacedPath_ = target;
    if (exists)
        TakeOverAttributes(fd_, existing);
    else
        ::fchmod(fd_, 0666 & ~CurrentUmask());
    return {};
}

Status AtomicFile::Write(const char* data, size_t size) {
    if (fd_ < 0)
        return Error{lastError_.empty() ? "The file is not open: " + targetPath_ : lastError_};
    while (size > 0) {
        ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail(SystemError("Can't write " + targetPath_));
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return {};
}

Status AtomicFile::Commit() {
    if (fd_ < 0)
        return Error{lastError_.empty() ? "The file is not open: " + targetPath_ : lastError_};
    // A pipe, a terminal or a device has nothing to flush to a disk.
    if (::fsync(fd_) != 0 && !(inPlace_ && (errno == EINVAL || errno == EROFS || errno == ENOTSUP))) {
        Status failed = Fail(SystemError("Can't write " + targetPath_));
        Discard();
        return failed;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Status failed = Fail(SystemError("Can't write " + targetPath_));
        Discard();
        return failed;
    }
    if (inPlace_) {
        inPlace_ = false;
        return {};
    }
    CleanupSignalsHeld held;
    if (std::rename(tempPath_.c_str(), replacedPath_.c_str()) != 0) {
        Status failed = Fail(SystemError("Can't replace " + targetPath_));
        Discard();
        return failed;
    }
    ForgetTemporaryFile(cleanupSlot_);
    cleanupSlot_ = -1;
    tempPath_.clear();
    return {};
}

void AtomicFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    inPlace_ = false;
    if (!tempPath_.empty()) {
        CleanupSignalsHeld held;
        ::unlink(tempPath_.c_str());
        ForgetTemporaryFile(cleanupSlot_);
        cleanupSlot_ = -1;
        tempPath_.clear();
    }
}

Status WriteFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFile file(path);
    if (Status opened = file.Open(); !opened)
        return opened;
    if (Status written = file.Write(bytes.data(), bytes.size()); !written)
        return written;
    return file.Commit();
}

Status WriteTextFile(const std::string& path, std::string_view utf8Text) {
    return WriteFileAtomically(path, utf8Text);
}

} // namespace ql
