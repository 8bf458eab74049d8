#pragma once

#include <string>
#include <vector>

namespace ql {

// Exit statuses of a batch run.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // the generation or the write failed
inline constexpr int kExitUsage = 2;   // the arguments were wrong

// The usage text, lines joined by CR LF, for a program file named programPath.
std::string UsageText(const std::string& programPath);

// Runs one generation from five arguments (InFileName MethodIndex SearchFor PostFormat
// OutFileName) and writes the text as UTF-8. An OutFileName of "-" writes to standard output.
// Settings are read but never stored. Returns the exit status.
int RunCommandLine(const std::vector<std::string>& arguments, const std::string& programPath);

} // namespace ql
