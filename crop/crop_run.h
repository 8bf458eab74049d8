#pragma once

#include "crop/crop_document.h"

#include "services/messages/message.h"
#include "services/support/result.h"

#include <string>

namespace ql {

// What a crop did: its counts and the three phases' times as display texts (loading, cropping,
// saving).
struct CropReport {
    CropCounts counts;
    std::string openTime;
    std::string parseTime;
    std::string saveTime;
};

// Loads the backup at input, crops it and saves the result to output, or says why not (the
// message to show, critical with OK: the input did not load and nothing was written, or the
// cropped file could not be written and none was left behind). The input is only read. Output
// must not be the input itself (see IsSameFile); the window and the command line check that
// before they call.
Result<CropReport> CropFile(const std::string& input, const std::string& output);

// The summary shown after a crop: the five counts and the three times, values lined up.
std::string CropSummaryText(const CropReport& report);

// True when both names lead to one existing file (the same path, a link, another spelling).
bool IsSameFile(const std::string& first, const std::string& second);

// Said when the output chosen is the input.
inline constexpr const char* kCropOverInputText =
    "The cropped file can't replace the file it is cropped from.";

} // namespace ql
