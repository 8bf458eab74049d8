#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ql {

// The generator behind a row of the catalogue.
enum class GeneratorKind {
    WallpapersList,
    SingleLineGallery,
    DebugPicturesList,
    HentaiGallery,
    DirectLinks,
    LinksToPosts,
    RubyHash,
};

// One generation method: its caption, its generator and the generator's variant arguments.
struct MethodEntry {
    const char* caption;
    GeneratorKind generator;
    int32_t sizeCode; // for PictureWidthText; -1 where the generator takes none
    bool variant;     // ADS for the galleries and the Ruby hash, plain for the link lists
};

// The 27 methods; the position is the method index.
const std::vector<MethodEntry>& MethodCatalogue();

// The captions numbered from 0 ("0. Wallpapers list, 250px", ...), a fresh list each call.
std::vector<std::string> GetMethodList();

// "1280", "500", "250" or "75" for size codes 0 to 3; "" for any other code.
std::string PictureWidthText(int32_t sizeCode);

} // namespace ql
