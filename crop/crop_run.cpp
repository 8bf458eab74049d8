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
Error SaveFailed(const std::string& output, const std::string& reason) {
    return Error{LeadAndReason(LeadAndReason(output, "Can't save cropped XML file."), reason)};
}

} // namespace

Result<CropReport> CropFile(const std::string& input, const std::string& output) {
    CropReport report;
    Stopwatch openWatch;
    Stopwatch parseWatch;
    Stopwatch saveWatch;

    const BackupFormat format = FormatOf(input);
    if (format == BackupFormat::Folder) // a backup folder is read as JSON: no crop
        return Error{LeadAndReason("Can't parse XML file.", input + " is not a file.")};
    if (format == BackupFormat::JsonText)
        return Error{LeadAndReason("The crop tool crops XML backups only.",
                                   input + " is a Tumblr API v2 JSON backup; generate from it instead.")};
    openWatch.Start();
    // The index goes at the end of this function, once the file is written.
    Result<std::shared_ptr<const XmlPostIndex>> load = OpenXmlBackup(input);
    if (!load)
        return Error{LeadAndReason("Can't parse XML file.", load.ErrorText())};
    std::shared_ptr<const XmlPostIndex> index = std::move(load).Value();
    openWatch.Stop();

    // Deciding and writing need memory of their own; running out is a failure of this crop,
    // reported like any other, never the end of the program.
    try {
        parseWatch.Start();
        CropPlan plan = PlanCrop(*index);
        report.counts = plan.counts;
        parseWatch.Stop();

        saveWatch.Start();
        if (Status written = WriteCroppedText(*index, plan.removed, output); !written)
            return SaveFailed(output, written.ErrorText());
    } catch (const std::bad_alloc&) {
        return SaveFailed(output, "Not enough memory to crop " + input + ".");
    }
    saveWatch.Stop();
    index.reset();

    report.openTime = openWatch.ElapsedText();
    report.parseTime = parseWatch.ElapsedText();
    report.saveTime = saveWatch.ElapsedText();
    return report;
}

std::string CropSummaryText(const CropReport& report) {
    const CropCounts& counts = report.counts;
    const auto line = [](const char* label, const std::string& value) { return label + value + "\r\n"; };
    return "Summary\r\n\r\n" + line("Were before:       ", std::to_string(counts.before)) +
           line("Deleted non-photo: ", std::to_string(counts.nonPhotoRemoved)) +
           line("Deleted non-GUID:  ", std::to_string(counts.nonGuidRemoved)) +
           line("Found GUID tags:   ", std::to_string(counts.foundGuidTags)) +
           line("Become after:      ", std::to_string(counts.after)) + "\r\n" +
           line("Time to open:  ", report.openTime) + line("Time to parse: ", report.parseTime) +
           "Time to save:  " + report.saveTime;
}

bool IsSameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    // An error, such as a file that does not exist, counts as not the same, so a fresh output name
    // is accepted.
    return std::filesystem::equivalent(first, second, error) && !error;
}

} // namespace ql
