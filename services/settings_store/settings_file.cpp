/*
 * Reads a whole file into a string in three stages: the path is checked, the opened descriptor is
 * checked again, then chunks are appended until end of file.
 */
#include "services/settings_store/settings_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

Error SystemReason() {
    return Error{std::strerror(errno)};
}

} // namespace

Result<std::string> ReadSettingsFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return SystemReason();
        struct stat link {};
        // lstat looks at the link itself, so success here means the name exists and only its
        // target is missing.
        if (::lstat(path.c_str(), &link) == 0)
            return Error{"it is a link to a file that does not exist"};
        return std::string(); // nothing stored yet
    }
    if (!S_ISREG(info.st_mode))
        return Error{"it is not a file"};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return SystemReason();
    std::string bytes;
    // The path may name something else by now, so the descriptor is what counts.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Error{"it is not a file"};
    }
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Taken before close, which may overwrite errno.
            Error reason = SystemReason();
            ::close(fd);
            return reason;
        }
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    return bytes;
}

} // namespace ql
