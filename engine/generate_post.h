#pragma once

#include "engine/generation_request.h"

namespace ql {

// The one entry of the generation engine: runs the request's method over the photo posts of
// its file and returns the post, or why there is none (the message to show: critical, with OK;
// a cancelled run has none). It shows nothing itself.
// With a sink in the watch it sets the sink busy, shows "Loading XML file..." and the
// progress of the walk, and ends the busy state before it returns. Two generations may run at
// once on two threads; nothing is shared between them.
GenerationResult GeneratePost(const GenerationRequest& request, const GenerationWatch& watch = {});

} // namespace ql
