#pragma once

#include "services/support/result.h"

#include <string>

namespace ql {

// Asks the file system to keep the file compressed (the file attribute for transparent
// compression). Where the file system offers none, nothing changes and that is a success: the
// content as read is the same either way. An error, with the reason, only for a real failure.
Status CompressFile(const std::string& path);

} // namespace ql
