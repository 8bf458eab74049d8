#pragma once

#include "status_sink.h"

#include <cstdint>
#include <string>

namespace ql {

// The one entry of the generation engine: runs method methodIndex of the catalogue over the
// photo posts of xmlFileName. True when the text is complete; postText is assigned only then.
// itemCount is raised by the number of posts that passed the search filter. Failures are
// reported as messages. Without a sink there is no progress display, busy state or cancel.
bool GeneratePost(int32_t methodIndex, const std::string& xmlFileName, const std::string& searchFor,
                  StatusSink* sink, std::string& postText, int32_t& itemCount);

} // namespace ql
