#pragma once

#include "engine/generation_settings.h"

#include <cstdint>

namespace ql {

// The default limits of a post on common forums, which the settings dialog fills in for the
// split of a post. Defaults only: every forum's administrators can change them.
struct ForumSplitPreset {
    const char* shown; // as the dialog lists it
    int32_t splitPost; // split_post::Pictures or split_post::Characters
    int32_t splitLimit;
};

inline constexpr ForumSplitPreset kForumSplitPresets[] = {
    {"phpBB: 60,000 characters", split_post::Characters, 60000},
    {"vBulletin: 10,000 characters", split_post::Characters, 10000},
    {"XenForo: 10,000 characters", split_post::Characters, 10000},
    {"Discourse: 1 picture (new users)", split_post::Pictures, 1},
    {"Discord: 2,000 characters", split_post::Characters, 2000},
    {"Reddit: 40,000 characters", split_post::Characters, 40000},
};

} // namespace ql
