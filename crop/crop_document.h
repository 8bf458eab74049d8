#pragma once

#include <cstdint>

namespace ql {

class XmlDocument;

// What a crop counted.
struct CropCounts {
    int32_t before = 0;          // posts of any type before the crop
    int32_t nonPhotoRemoved = 0; // posts removed for not being photo posts
    int32_t nonGuidRemoved = 0;  // photo posts removed for carrying no GUID
    int32_t foundGuidTags = 0;   // photo posts kept for a GUID in one of their tags
    int32_t after = 0;           // posts left
};

// Removes from a loaded backup every post that is not a photo post, and every photo post that
// carries a GUID neither in its caption nor in any of its tags. Only whole post elements go;
// everything else of the document stays as it was. A photo post kept for its caption is
// counted nowhere; one kept for its tags counts once in foundGuidTags.
CropCounts CropDocument(XmlDocument& document);

} // namespace ql
