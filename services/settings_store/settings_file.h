#pragma once

#include "services/support/result.h"

#include <string>

namespace ql {

// The bytes of the settings file at path: "" when there is no file (nothing is stored). The
// file is looked at before it is opened and opened without blocking, so a folder, a FIFO, a
// device or a socket where the file belongs is refused, never waited on; so are a dangling link,
// a loop of links and a file the user may not read. The error is the reason alone.
Result<std::string> ReadSettingsFile(const std::string& path);

} // namespace ql
