#include "services/files/atomic_file.h"

#include "services/files/temp_file_cleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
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

// The path under /proc through which an open file without a name can be linked to one.
std::string ProcPathOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Six letters and digits for a temporary name, as mkstemp makes them.
std::string RandomSuffix() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> calls{0};
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        bits = (static_cast<uint64_t>(now.tv_sec) << 30) ^ static_cast<uint64_t>(now.tv_nsec) ^
               (static_cast<uint64_t>(::getpid()) << 40) ^ (calls.fetch_add(1) * 0x9E3779B97F4A7C15u);
    }
    std::string suffix(6, 'X');
    for (char& c : suffix) {
        c = kChars[bits % (sizeof kChars - 1)];
        bits /= sizeof kChars - 1;
    }
    return suffix;
}

// Names a temporary file gets beside target: hidden, after the target's name.
std::string TemporaryStem(const std::string& target) {
    const std::filesystem::path name(target);
    return name.parent_path().string() + "/." + name.filename().string() + ".";
}

// Opens a file without a name in folder (O_TMPFILE); -1 where the file system or the kernel
// refuses one, or where /proc cannot link it later.
int OpenUnnamed(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::stat(ProcPathOf(fd).c_str(), &info) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

AtomicFile::AtomicFile(std::string targetPath, Temporary temporary)
    : targetPath_(std::move(targetPath)), temporary_(temporary) {}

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
    // A file without a name is gone with the process however it ends. Where O_TMPFILE is refused
    // (EOPNOTSUPP, EISDIR or EINVAL from the file system or an older kernel) the named way below
    // meets the same folder, and gives any other failure as it always did.
    if (temporary_ == Temporary::UnnamedWherePossible) {
        fd_ = OpenUnnamed(std::filesystem::path(target).parent_path().string());
        unnamed_ = fd_ >= 0;
    }
    if (!unnamed_) {
        const std::string pattern = TemporaryStem(target) + "XXXXXX";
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
            if (exists && (createError == EACCES || createError == EPERM) && !refuseInPlace_)
                return OpenInPlace(target);
            errno = createError;
            return Fail(SystemError("Can't create " + targetPath_));
        }
        tempPath_ = name.data();
    }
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
    if (unnamed_) {
        if (Status named = NameUnnamedFile(); !named) {
            Discard();
            return named;
        }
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

Status AtomicFile::NameUnnamedFile() {
    const std::string stem = TemporaryStem(replacedPath_);
    const std::string byProc = ProcPathOf(fd_);
    // The name is made and recorded as one step, as a signal sees it, so that the signal
    // cleanup removes it until the rename.
    CleanupSignalsHeld held;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + RandomSuffix();
        int linked = ::linkat(AT_FDCWD, byProc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
            // /proc is gone since Open: the open file itself, where the process may link it so.
            linked = ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        }
        if (linked == 0) {
            unnamed_ = false;
            tempPath_ = name;
            cleanupSlot_ = RememberTemporaryFile(name.c_str());
            return {};
        }
        if (errno != EEXIST)
            return Fail(SystemError("Can't replace " + targetPath_));
    }
    return Fail(SystemError("Can't replace " + targetPath_));
}

void AtomicFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    inPlace_ = false;
    unnamed_ = false;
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
