#pragma once

#include "engine/templates/post_template.h"

#include "services/support/result.h"

#include <string>

namespace ql {

// Reads and compiles the template file at path. Only a regular file is read, opened without
// blocking (a FIFO or a device where the file belongs is refused, never waited on), and at most
// kTemplateMaxBytes of it. A fault of the file (none chosen, unreadable, too big) has no place;
// a fault of its text has its line and column.
Result<CompiledTemplate> LoadTemplateFile(const std::string& path);

} // namespace ql
