#pragma once

#include <string>

namespace ql {

// Asks the file system to keep the file compressed (the file attribute for transparent
// compression). Where the file system offers none, nothing changes and that is a success: the
// content as read is the same either way. False, with the reason, only for a real failure.
bool CompressFile(const std::string& path, std::string& error);

} // namespace ql
