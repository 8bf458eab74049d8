#pragma once

#include "engine/generation_settings.h"
#include "services/support/result.h"

#include <string>

namespace ql {

// The generation settings are stored under the keys of services' settings table
// (settings_store/settings_keys.h), in the section "" of the settings store.

// Reads the generation settings into settings, with defaults for missing keys and fallbacks for
// values out of range. Stops at the first value that cannot be read (a number that is not one,
// a label that is not text); the settings read before it keep their new values, the others
// their old ones. A settings file that cannot be read at all (not a regular file, a dangling
// link, a loop of links, not readable, damaged) gives an error before anything is read. Either
// way the error is one line that says what and what was kept. settings is filled in place
// because a failure keeps what was read before it.
Status LoadSettings(GenerationSettings& settings);

// Writes the generation settings as they are.
Status SaveSettings(const GenerationSettings& settings);

} // namespace ql
