#pragma once

#include "engine/generation_request.h"

#include "services/support/result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// The file that part number (from 1) of a split post goes to: the first to outFileName itself,
// part n to outFileName with "-n" before its extension (post.txt, post-2.txt; post, post-2).
std::string PartFileName(const std::string& outFileName, size_t number);

// The line that stands between part number - 1 and part number on standard output, with the line
// ends around it: "=== part 2 of 7 ===" on a line of its own.
std::string PartSeparator(size_t number, size_t count);

// Writes text to standard output and flushes it.
Status WriteToStandardOutput(std::string_view text);
// Writes the pieces to standard output in order, straight from where they lie.
Status WriteAllToStandardOutput(const std::vector<std::string_view>& pieces);

// Writes the parts of a split post: to standard output with PartSeparator between them when
// outFileName is "-", else each to its PartFileName, atomically, refusing a name that is
// inFileName. Gives the line that tells what was written; a file of an earlier, longer run beside
// them (the next number's) is left as it is, and the line says so.
Result<std::string> WritePostParts(const std::vector<PostPart>& parts, const std::string& outFileName,
                                   const std::string& inFileName);

} // namespace ql
