/*
 * Runs one crop from the command line: the arguments are checked, the output name is settled and
 * compared with the input, and only then is the file cropped, each outcome being mapped to an exit
 * status.
 */
#include "app/crop_command.h"

#include "app/command_line.h"

#include "crop/crop_run.h"
#include "crop/cropped_file_name.h"
#include "services/messages/messages.h"
#include "services/support/paths.h"

#include <cstdio>

namespace ql {

std::string CropUsageText(const std::string& programPath) {
    return "Usage: " + GetFileName(programPath) + " --crop InFileName [OutFileName]";
}

int RunCropCommand(const std::vector<std::string>& cropArguments, const std::string& programPath) {
    if (cropArguments.empty() || cropArguments.size() > 2 || cropArguments[0].empty() ||
        (cropArguments.size() == 2 && cropArguments[1].empty())) {
        std::fprintf(stderr, "%s\n", CropUsageText(programPath).c_str());
        return kExitUsage;
    }
    const std::string& input = cropArguments[0];
    const std::string output = cropArguments.size() == 2 ? cropArguments[1] : MakeCroppedFileName(input);
    // The default name goes through this test as well as a given one, and nothing has been written
    // when it refuses.
    if (IsSameFile(input, output)) {
        ShowMessage(kCropOverInputText, MessageStyle::CriticalOk);
        return kExitFailure;
    }

    const Result<CropReport> cropped = CropFile(input, output);
    if (!cropped) {
        ShowMessage(cropped.ErrorText(), MessageStyle::CriticalOk);
        return kExitFailure;
    }
    const std::string summary = ToTerminalText(CropSummaryText(cropped.Value()));
    std::printf("%s\n", summary.c_str());
    // printf may only fill a buffer, so a full disk or closed pipe can show up first at the flush;
    // the status is then 1 although the crop itself succeeded.
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

} // namespace ql
