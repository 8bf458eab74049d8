#pragma once

#include <string>

namespace ql {

// What `quiverleaf --help` prints, lines joined by CR LF: the usage text that wrong arguments
// show, followed by the methods and post formats by number and name, the other options, the
// exit statuses and where this user's settings file and data folder are.
// The method and post-format lists are read back by the bash completion (dist/), so each keeps
// its heading and its "  N  name" lines.
std::string HelpText(const std::string& programPath);

} // namespace ql
