#include "crop/crop_run.h"

#include "crop/cropped_text_writer.h"

#include "services/backup/open_backup.h"
#include "services/support/stopwatch.h"
#include "services/xml/xml_backup.h"

#include <filesystem>
#include <memory>
#include <new>
#include <utility>

namespace ql {
namespace {

// The output's name and what went wrong: no cropped file was left behind.
CropOutcome SaveFailed(CropOutcome outcome, const std::string& output, const std::string& reason) {
    outcome.status = CropStatus::SaveFailed;
    const std::string text = LeadAndReason(LeadAndReason(output, "Can't save cropped XML file."), reason);
    outcome.message = {text, MessageStyle::CriticalOk, {}};
    return outcome;
}

} // namespace

CropOutcome CropFile(const std::string& input, const std::string& output) {
    CropOutcome outcome;
    Stopwatch openWatch;
    Stopwatch parseWatch;
    Stopwatch saveWatch;

    const BackupFormat format = FormatOf(input);
    if (format == BackupFormat::Folder) { // a backup folder is read as JSON: no crop
        outcome.status = CropStatus::ParseFailed;
        outcome.message = {
            LeadAndReason("Can't parse XML file.", input + " is not a file."), MessageStyle::CriticalOk, {}};
        return outcome;
    }
    if (format == BackupFormat::JsonText) {
        outcome.status = CropStatus::ParseFailed;
        outcome.message = {
            LeadAndReason("The crop tool crops XML backups only.",
                          input + " is a Tumblr API v2 JSON backup; generate from it instead."),
            MessageStyle::CriticalOk,
            {}};
        return outcome;
    }
    openWatch.Start();
    // The index goes at the end of this function, once the file is written.
    Result<std::shared_ptr<const XmlPostIndex>> load = OpenXmlBackup(input);
    if (!load) {
        outcome.status = CropStatus::ParseFailed;
        outcome.message = {
            LeadAndReason("Can't parse XML file.", load.ErrorText()), MessageStyle::CriticalOk, {}};
        return outcome;
    }
    std::shared_ptr<const XmlPostIndex> index = std::move(load).Value();
    openWatch.Stop();

    // Deciding and writing need memory of their own; running out is a failure of this crop,
    // reported like any other, never the end of the program.
    try {
        parseWatch.Start();
        CropPlan plan = PlanCrop(*index);
        outcome.counts = plan.counts;
        parseWatch.Stop();

        saveWatch.Start();
        if (Status written = WriteCroppedText(*index, plan.removed, output); !written)
            return SaveFailed(std::move(outcome), output, written.ErrorText());
    } catch (const std::bad_alloc&) {
        return SaveFailed(std::move(outcome), output, "Not enough memory to crop " + input + ".");
    }
    saveWatch.Stop();
    index.reset();

    outcome.openTime = openWatch.ElapsedText();
    outcome.parseTime = parseWatch.ElapsedText();
    outcome.saveTime = saveWatch.ElapsedText();
    outcome.message = {CropSummaryText(outcome), MessageStyle::Information, {}};
    return outcome;
}

std::string CropSummaryText(const CropOutcome& outcome) {
    const CropCounts& counts = outcome.counts;
    const auto line = [](const char* label, const std::string& value) { return label + value + "\r\n"; };
    return "Summary\r\n\r\n" + line("Were before:       ", std::to_string(counts.before)) +
           line("Deleted non-photo: ", std::to_string(counts.nonPhotoRemoved)) +
           line("Deleted non-GUID:  ", std::to_string(counts.nonGuidRemoved)) +
           line("Found GUID tags:   ", std::to_string(counts.foundGuidTags)) +
           line("Become after:      ", std::to_string(counts.after)) + "\r\n" +
           line("Time to open:  ", outcome.openTime) + line("Time to parse: ", outcome.parseTime) +
           "Time to save:  " + outcome.saveTime;
}

bool IsSameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    return std::filesystem::equivalent(first, second, error) && !error;
}

} // namespace ql
