#pragma once

#include "services/support/result.h"

#include <cstdint>
#include <string_view>

namespace ql {

// Steps over the object or list whose opening bracket is text[open], by its brackets, quotes
// and backslashes alone, 64 bytes at a time; gives where it ends (just past its closing
// bracket). depth is how deeply the value lies: a bracket that would open at maxDepth or deeper
// fails the step. Neither strings nor anything else between the brackets is checked, so a value
// stepped over must be checked by other means; for a valid value the end given is its own. The
// step fails on what it does not follow (a backslash outside strings, the text ending first),
// with a text meant for a log, not for a user. No byte at or past text's end is read.
Result<uint64_t> StepOverJson(std::string_view text, uint64_t open, int depth, int maxDepth);

} // namespace ql
