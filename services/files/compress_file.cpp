/*
 * Turns on a file's compression attribute by reading its flags, adding one bit and writing them
 * back, sorting errno after each ioctl into success or an Error.
 */
#include "services/files/compress_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ql {
namespace {

// The errors that mean "this file system has no such attribute".
bool IsUnsupported(int error) {
    return error == ENOTTY || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

} // namespace

Status CompressFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error{"Can't open " + path + ": " + std::strerror(errno)};
    // Filled before the close below, which may overwrite errno.
    std::string error;
    bool done = true;
    int flags = 0;
    // FS_IOC_SETFLAGS replaces the whole set of flags, so the current ones are read first to keep
    // the others.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        done = IsUnsupported(errno);
        if (!done)
            error = "Can't read the attributes of " + path + ": " + std::strerror(errno);
    } else if (!(flags & FS_COMPR_FL)) {
        flags |= FS_COMPR_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
            // A file system may report its flags yet not support this one, which also counts as
            // success.
            done = IsUnsupported(errno);
            if (!done)
                error = "Can't set compression on " + path + ": " + std::strerror(errno);
        }
    }
    ::close(fd);
    if (!done)
        return Error{error};
    return {};
}

} // namespace ql
