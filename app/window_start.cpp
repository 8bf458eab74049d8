/*
 * Finds a companion program on disk and turns this process into it. StartWindow and StartFetch
 * differ only in the program and its wording, and StartBeside does the search and the execv. A
 * successful start never returns, so each return here is a failure already told through
 * ShowMessage.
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
namespace {

// Replaces this process with program, from this program's folder or ../lib/quiverleaf beside
// it; what names it in the messages of a start that fails.
int StartBeside(const char* program, const std::string& what, char* argv[]) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The link gives the running executable's real path, while argv[0] may be a bare name found
    // through PATH.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        ShowMessage("Can't start " + what + ": can't find the program's own folder (" + error.message() +
                        ").",
                    MessageStyle::CriticalOk);
        return EXIT_FAILURE;
    }
    const fs::path folder = self.parent_path();
    // From /usr/bin the second place is /usr/lib/quiverleaf.
    const fs::path candidates[] = {folder / program,
                                   (folder / "../lib/quiverleaf" / program).lexically_normal()};
    // The first regular file found decides: if its execv fails, the other place is not tried.
    for (const fs::path& candidate : candidates) {
        if (!fs::is_regular_file(candidate, error))
            continue;
        ::execv(candidate.c_str(), argv);
        // Only a failed start comes back here.
        ShowMessage("Can't start " + what + " (" + candidate.string() + "): " + std::strerror(errno) + ".",
                    MessageStyle::CriticalOk);
        return EXIT_FAILURE;
    }
    ShowMessage("Can't start " + what + ": " + std::string(program) + " is neither beside " + self.string() +
                    " nor in " + candidates[1].parent_path().string() + ".",
                MessageStyle::CriticalOk);
    return EXIT_FAILURE;
}

} // namespace

int StartWindow(char* argv[]) {
    return StartBeside(kWindowProgramName, "Quiverleaf's window", argv);
}

int StartFetch(char* argv[]) {
    return StartBeside(kFetchProgramName, "Quiverleaf's fetch", argv);
}

} // namespace ql
