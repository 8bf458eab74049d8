#pragma once

namespace ql {

// Runs the window until it is closed; the program's exit status.
int RunInteractive(int argc, char* argv[]);

} // namespace ql
