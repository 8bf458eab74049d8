#pragma once

#include "status_sink.h"

#include <xml/xml_node.h>

#include <cstdint>
#include <functional>

namespace ql {

// Set by the window's Cancel; cleared when a generation starts.
extern bool CancelRequested;
// The tick (an unsigned 32-bit millisecond count held in a double) at which progress was
// last shown; kept for the life of the program.
extern double LastProgressTick;

// The 32-bit millisecond tick count; it wraps about every 49.7 days. Tests replace it.
using TickSource = std::function<uint32_t()>;
void SetTickSource(TickSource source); // an empty source restores the system's
uint32_t CurrentTick();

// Shows "Parsing XML nodes..." with the post's number at most every 250 ms and acts on a
// pending cancel. False (and result set to false) means stop at once. Without a sink it
// always gives true.
bool ReportParsingProgress(int32_t index, const XmlNodeList& posts, StatusSink* sink, bool& result);

} // namespace ql
