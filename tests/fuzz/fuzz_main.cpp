// The libFuzzer entry: every input is loaded as an XML file and generated from.
#include "tests/fuzz/generate_one_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ql::fuzz::GenerateFromInput(data, size, ql::fuzz::Coverage::Sampled);
    return 0;
}
