#pragma once

#include <generation_settings.h>

#include <string>

namespace ql {

// Stored keys of the six generation settings, in the section "" of the settings store.
inline constexpr const char* kSearchWhereKey = "Search Where";
inline constexpr const char* kPostFormatKey = "Post Format";
inline constexpr const char* kLineBreaksKey = "Line Breaks";
inline constexpr const char* kLinkToPostFormatKey = "Link To Post Format";
inline constexpr const char* kCopyPostAsKey = "Copy Post As";
inline constexpr const char* kDefaultMoreLabelKey = "Default MORE Label";

// Reads the six settings into settings, with defaults for missing keys and fallbacks for
// values out of range. Stops at the first value that cannot be read (a number that is not one,
// a label that is not text); the settings read before it keep their new values, the others
// their old ones. A settings file that cannot be read at all (not a regular file, a dangling
// link, a loop of links, not readable, damaged) gives false before anything is read. Either way
// error is one line that says what and what was kept.
bool LoadSettings(GenerationSettings& settings, std::string& error);

// Writes the six settings as they are.
bool SaveSettings(const GenerationSettings& settings, std::string& error);

} // namespace ql
