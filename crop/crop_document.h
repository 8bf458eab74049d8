#pragma once

#include <cstdint>
#include <vector>

namespace ql {

class PostIndex;

// What a crop counted.
struct CropCounts {
    int32_t before = 0;          // posts of any type before the crop
    int32_t nonPhotoRemoved = 0; // posts removed for a type other than photo
    int32_t nonGuidRemoved = 0;  // photo posts removed for carrying no GUID
    int32_t foundGuidTags = 0;   // photo posts kept for a GUID in one of their tags
    int32_t after = 0;           // posts left
};

// Which posts of a backup a crop removes, by their place in the index, and the counts.
struct CropPlan {
    CropCounts counts;
    std::vector<uint8_t> removed; // 1 for a post that goes
};

// Decides the crop of a backup: every post whose type is not photo goes, and every photo post
// that carries a GUID neither in its caption nor in any of its tags. A post without a type stays
// and, like a photo post kept for its caption, is counted nowhere; a photo post kept for its tags
// counts once in foundGuidTags.
CropPlan PlanCrop(const PostIndex& index);

} // namespace ql
