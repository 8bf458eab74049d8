#pragma once

#include <cstddef>
#include <cstdint>

namespace ql::fuzz {

// How many of the generation settings one input is run with.
enum class Coverage {
    Sampled, // every method, in one combination of the other settings chosen by the input
    Full,    // every method in every format, line-break setting, search scope and search text
};

// Loads the bytes as an XML file and generates from it. Aborts (so the fuzzer or the test
// notices) when a generation breaks its promises: a failure without a message, a message or
// text after a success, or text that is not valid UTF-8; and when the post index and a document
// load of the file, or a scan of the bytes split in two parts and the one-part scan, disagree.
void GenerateFromInput(const uint8_t* data, size_t size, Coverage coverage);

} // namespace ql::fuzz
