#pragma once

#include "services/support/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ql {

// Reads an open file from where it stands to its end: its bytes, none when there are more than
// maxBytes, or the system's reason for a read that failed. The file stays open.
Result<std::optional<std::string>> ReadToEnd(int fd, size_t maxBytes = SIZE_MAX);

} // namespace ql
