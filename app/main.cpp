/*
 * Sorts the command line into one outcome and hands over at once. Help and version are answered
 * here and a crop or batch run is called as a function, while the fetch and the window take over
 * the process, so control comes back from those two only when they can't start.
 */
#include "app/command_line.h"
#include "app/crop_command.h"
#include "app/help_text.h"
#include "app/window_start.h"

#include "services/app_info.h"
#include "services/messages/messages.h"
#include "services/support/text_ops.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Extra arguments make this false, so `--help x` is not help and goes on to RunCommandLine.
bool IsOnly(const std::vector<std::string>& arguments, std::initializer_list<const char*> options) {
    if (arguments.size() != 1)
        return false;
    for (const char* option : options)
        if (arguments[0] == option)
            return true;
    return false;
}

} // namespace

// With arguments the program runs one batch generation (or a crop) and ends; with --fetch it
// starts the fetch's program in its place, and without arguments the window's.
int main(int argc, char* argv[]) {
    using namespace ql;
    // argc may be 0: argv[0] is then null, and skipping it would start the list past its end.
    std::string programPath = argc > 0 ? argv[0] : kProgramName;
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    if (IsOnly(arguments, {"--help", "-h"})) {
        std::printf("%s\n", ToTerminalText(HelpText(programPath)).c_str());
        return kExitSuccess;
    }
    if (IsOnly(arguments, {"--version"})) {
        std::printf("%s %s\n", kProgramName,
                    FormatVersion(kVersionMajor, kVersionMinor, kVersionRevision).c_str());
        return kExitSuccess;
    }
    if (!arguments.empty() && arguments[0] == "--crop")
        return RunCropCommand({arguments.begin() + 1, arguments.end()}, programPath);
    if (!arguments.empty() && arguments[0] == "--fetch")
        return StartFetch(argv);
    if (!arguments.empty())
        return RunCommandLine(arguments, programPath);

    return StartWindow(argv);
}
