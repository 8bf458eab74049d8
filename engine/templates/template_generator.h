#pragma once

#include "engine/templates/post_template.h"

namespace ql {

class PhotoPostWalk;

// Writes the walk's photo posts as the template lays them out: @before, then each post's @post
// part with its pictures at {pictures} (each its @picture part, @between between two of them),
// the posts' text trimmed of CR and LF at its ends unless the template keeps them, then @after.
// A template whose numbers run on from post to post has its posts written in one run.
void GenerateFromTemplate(PhotoPostWalk& walk, const CompiledTemplate& compiled);

} // namespace ql
