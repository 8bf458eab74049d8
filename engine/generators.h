#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql {

class PhotoPostWalk;

// Each generator writes its own kind of post over the walk's photo posts; the walk gives the
// outcome, the text and the item count (PhotoPostWalk, RunGenerator).

void GenerateWallpapersList(PhotoPostWalk& walk, int32_t sizeCode);
void GenerateSingleLineGallery(PhotoPostWalk& walk, int32_t sizeCode, bool ads);
void GenerateDebugPicturesList(PhotoPostWalk& walk, int32_t sizeCode);
void GenerateHentaiGallery(PhotoPostWalk& walk, int32_t sizeCode, bool ads);
void GenerateDirectLinks(PhotoPostWalk& walk, bool plain);
void GenerateLinksToPosts(PhotoPostWalk& walk, bool plain);
void GenerateRubyHash(PhotoPostWalk& walk, int32_t sizeCode, bool ads);

// A text made safe inside a Ruby double-quoted string: backslashes doubled, double quotes
// and "#" (which would start an interpolation) escaped. Its value in Ruby is the text.
std::string EscapeRubyString(std::string_view text);
void AppendRubyEscaped(std::string& out, std::string_view text);

} // namespace ql
