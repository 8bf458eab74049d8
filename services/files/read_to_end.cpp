/*
 * Collects a descriptor's bytes chunk by chunk until read reports the end, fails, or the limit is
 * passed.
 */
#include "services/files/read_to_end.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace ql {

Result<std::optional<std::string>> ReadToEnd(int fd, size_t maxBytes) {
    std::string bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error{std::strerror(errno)};
        if (got == 0)
            return std::optional<std::string>(std::move(bytes));
        bytes.append(chunk, static_cast<size_t>(got));
        // Tested after the append: exactly maxBytes still passes, and bytes overshoots the limit
        // by at most one 16384-byte chunk.
        if (bytes.size() > maxBytes)
            return std::optional<std::string>();
    }
}

} // namespace ql
