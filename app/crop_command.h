#pragma once

#include <string>
#include <vector>

namespace ql {

// "--crop IN [OUT]": crops the saved backup IN to its photo posts that carry a GUID and writes
// the result to OUT (by default IN's name with " [Cropped]" before the extension). Prints the
// summary on standard output, or the failure on standard error. Returns the exit status:
// 0 done, 1 the crop failed, 2 wrong arguments. cropArguments are those after "--crop".
int RunCropCommand(const std::vector<std::string>& cropArguments, const std::string& programPath);

// The usage line of the crop, for the help and for wrong arguments.
std::string CropUsageText(const std::string& programPath);

} // namespace ql
