/*
 * Finds the window's program relative to the running executable and replaces the process with it,
 * so code after a successful start is never reached.
 */
#include "app/window_start.h"

#include "services/messages/messages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace ql {

int StartWindow(char* argv[]) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The link names the executable itself, so the search depends on neither the current folder
    // nor argv[0].
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        ShowMessage("Can't start Quiverleaf's window: can't find the program's own folder (" +
                        error.message() + ").",
                    MessageStyle::CriticalOk);
        return EXIT_FAILURE;
    }
    const fs::path folder = self.parent_path();
    // From /usr/bin these are /usr/bin/quiverleaf-window and
    // /usr/lib/quiverleaf/quiverleaf-window, tried in that order.
    const fs::path candidates[] = {folder / kWindowProgramName,
                                   (folder / "../lib/quiverleaf" / kWindowProgramName).lexically_normal()};
    for (const fs::path& candidate : candidates) {
        if (!fs::is_regular_file(candidate, error))
            continue;
        ::execv(candidate.c_str(), argv);
        // Only a failed start comes back here.
        ShowMessage("Can't start Quiverleaf's window (" + candidate.string() + "): " + std::strerror(errno) +
                        ".",
                    MessageStyle::CriticalOk);
        // A candidate that exists but can't be started ends the search; the next one is not tried.
        return EXIT_FAILURE;
    }
    ShowMessage("Can't start Quiverleaf's window: " + std::string(kWindowProgramName) +
                    " is neither beside " + self.string() + " nor in " +
                    candidates[1].parent_path().string() + ".",
                MessageStyle::CriticalOk);
    return EXIT_FAILURE;
}

} // namespace ql
