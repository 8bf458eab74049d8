#pragma once

#include "crop/crop_document.h"

#include "services/messages/message.h"

#include <string>

namespace ql {

enum class CropStatus {
    Done,        // cropped and saved
    ParseFailed, // the input did not load; nothing was written
    SaveFailed,  // the cropped document could not be written; no file was left behind
};

struct CropOutcome {
    CropStatus status = CropStatus::Done;
    CropCounts counts;
    // The three phases' times as display texts: loading, cropping, saving.
    std::string openTime;
    std::string parseTime;
    std::string saveTime;
    // What to tell the user: the summary when done, otherwise the failure.
    Message message;
};

// Loads the backup at input, crops it and saves the result to output. The input is only read.
// Output must not be the input itself (see IsSameFile); the window and the command line check
// that before they call.
CropOutcome CropFile(const std::string& input, const std::string& output);

// The summary shown after a crop: the five counts and the three times, values lined up.
std::string CropSummaryText(const CropOutcome& outcome);

// True when both names lead to one existing file (the same path, a link, another spelling).
bool IsSameFile(const std::string& first, const std::string& second);

// Said when the output chosen is the input.
inline constexpr const char* kCropOverInputText =
    "The cropped file can't replace the file it is cropped from.";

} // namespace ql
