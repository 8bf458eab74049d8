#pragma once

#include "services/messages/message.h"

#include <string>

namespace ql {

// The user guide is neither beside the program nor in the installed documentation folder.
inline std::string GuideMissingText(const std::string& guideName) {
    const std::string where =
        "The guide (" + guideName + ") is neither beside the program nor in share/doc/quiverleaf.";
    return LeadAndReason("Can't open the user guide.", where);
}

// No program would show the guide: where it lies, so that the user can open it by hand.
inline std::string GuideNotOpenedText(const std::string& guidePath) {
    const std::string where = "No program is set up to show HTML documents. The guide is the file\r\n" +
                              guidePath + "\r\nwhich any web browser can open.";
    return LeadAndReason("Can't open the user guide.", where);
}

} // namespace ql
