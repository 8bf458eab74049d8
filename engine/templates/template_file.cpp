/*
 * Reads a template file into memory under a size limit and passes its bytes to CompileTemplate.
 * Faults of the file are returned before any compiling starts.
 */
#include "engine/templates/template_file.h"

#include "services/files/read_to_end.h"
#include "services/messages/template_messages.h"
#include "services/support/text_ops.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

namespace reason = template_reason;

Result<std::string> ReadTemplateBytes(const std::string& path) {
    // Built before the file is opened, so nothing runs between a failing call and the reading of
    // errno.
    const std::string shown = PrintableName(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Error{reason::Unreadable(shown, std::strerror(errno))};
    // Closes the descriptor on every return below, after the error text has been made from errno.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // The open descriptor is examined, not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0)
        return Error{reason::Unreadable(shown, std::strerror(errno))};
    if (!S_ISREG(info.st_mode))
        return Error{reason::NotAFile(shown)};
    if (static_cast<uint64_t>(info.st_size) > kTemplateMaxBytes)
        return Error{reason::TooBig(shown, kTemplateMaxBytes / 1024)};
    Result<std::optional<std::string>> bytes = ReadToEnd(fd, kTemplateMaxBytes);
    if (!bytes)
        return Error{reason::Unreadable(shown, bytes.ErrorText())};
    if (!bytes.Value())
        return Error{reason::TooBig(shown, kTemplateMaxBytes / 1024)}; // it grew after the look
    return std::move(*bytes.Value());
}

} // namespace

Result<CompiledTemplate> LoadTemplateFile(const std::string& path) {
    if (path.empty())
        return Error{reason::NoTemplateChosen()};
    Result<std::string> bytes = ReadTemplateBytes(path);
    if (!bytes)
        return bytes.GetError();
    // The pieces own their strings, so the result does not depend on bytes after this returns.
    return CompileTemplate(bytes.Value());
}

} // namespace ql
