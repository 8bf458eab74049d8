#pragma once

#include "services/backup/open_backup.h"
#include "services/messages/message.h"

namespace ql {

// The message for a backup that could not be read, or one of its posts: the lead its format
// takes ("Can't parse XML." for an XML file, "Can't read the Tumblr backup." for API v2 JSON and
// folders), an empty line, and the reason.
inline Message BackupFailure(BackupFormat format, const std::string& reason) {
    const char* lead = format == BackupFormat::Xml ? "Can't parse XML." : "Can't read the Tumblr backup.";
    return {LeadAndReason(lead, reason), MessageStyle::CriticalOk, ""};
}

} // namespace ql
