#pragma once

#include <string>

namespace ql {

// The name suggested for the cropped copy of a file: " [Cropped]" before the extension, which
// keeps its letter case ("blog.XML" -> "blog [Cropped].XML"), or at the end when there is none.
std::string MakeCroppedFileName(const std::string& fileName);

} // namespace ql
