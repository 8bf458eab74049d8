/*
 * Reads the whole settings file, taking a missing one as empty text and giving a reason for
 * anything else it can't read.
 */
#include "services/settings_store/settings_file.h"

#include "services/files/read_to_end.h"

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
        // stat follows links, so a dangling link gives ENOENT too; lstat looks at the link itself
        // and tells the two cases apart.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0)
            return Error{"it is a link to a file that does not exist"};
        return std::string(); // nothing stored yet
    }
    if (!S_ISREG(info.st_mode))
        return Error{"it is not a file"};
    // The path may have changed since stat: O_NONBLOCK keeps a FIFO put there from holding up
    // open, and fstat then checks what was really opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return SystemReason();
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Error{"it is not a file"};
    }
    Result<std::optional<std::string>> bytes = ReadToEnd(fd);
    ::close(fd);
    if (!bytes)
        return bytes.GetError();
    return std::move(*std::move(bytes).Value());
}

} // namespace ql
