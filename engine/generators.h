#pragma once

#include "status_sink.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ql {

// Each generator walks the photo posts of xmlFileName and writes its own kind of post.
// postText is assigned only when the result is true; itemCount counts the posts that
// passed the search filter. searchFor arrives trimmed.

bool GenerateWallpapersList(const std::string& xmlFileName, int32_t sizeCode, const std::string& searchFor,
                            StatusSink* sink, std::string& postText, int32_t& itemCount);
bool GenerateSingleLineGallery(const std::string& xmlFileName, int32_t sizeCode, bool ads,
                               const std::string& searchFor, StatusSink* sink, std::string& postText,
                               int32_t& itemCount);
bool GenerateDebugPicturesList(const std::string& xmlFileName, int32_t sizeCode, const std::string& searchFor,
                               StatusSink* sink, std::string& postText, int32_t& itemCount);
bool GenerateHentaiGallery(const std::string& xmlFileName, int32_t sizeCode, bool ads, const std::string& searchFor,
                           StatusSink* sink, std::string& postText, int32_t& itemCount);
bool GenerateDirectLinks(const std::string& xmlFileName, bool plain, const std::string& searchFor, StatusSink* sink,
                         std::string& postText, int32_t& itemCount);
bool GenerateLinksToPosts(const std::string& xmlFileName, bool plain, const std::string& searchFor,
                          StatusSink* sink, std::string& postText, int32_t& itemCount);
bool GenerateRubyHash(const std::string& xmlFileName, int32_t sizeCode, bool ads, const std::string& searchFor,
                      StatusSink* sink, std::string& postText, int32_t& itemCount);

// A text made safe inside a Ruby double-quoted string: backslashes doubled, double quotes
// and "#" (which would start an interpolation) escaped. Its value in Ruby is the text.
std::string EscapeRubyString(std::string_view text);
void AppendRubyEscaped(std::string& out, std::string_view text);

} // namespace ql
