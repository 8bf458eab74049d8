/*
 * Holds the one stored settings object, created on first use.
 */
#include "generation_settings.h"

namespace ql {

GenerationSettings& Settings() {
    static GenerationSettings settings;
    return settings;
}

} // namespace ql
