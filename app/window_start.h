#pragma once

namespace ql {

// The window's own program, beside this one in the build tree and in lib/quiverleaf when
// installed. The window and its libraries (widgets, fonts, the session bus, HTTP, the key
// store) live there, so that a batch run starts without loading any of them.
inline constexpr const char* kWindowProgramName = "quiverleaf-window";
// The batch fetch's own program, in the same places, for the same reason (HTTP, the key store).
inline constexpr const char* kFetchProgramName = "quiverleaf-fetch";

// Replaces this process with the window's program, passing argv on unchanged (argv[0]
// included, so the desktop still knows the window by the program's name). Returns only when
// it can't: the exit status, after a message on standard error.
int StartWindow(char* argv[]);

// The same with the batch fetch's program, for "--fetch" (argv[1]); its usage names argv[0].
int StartFetch(char* argv[]);

} // namespace ql
