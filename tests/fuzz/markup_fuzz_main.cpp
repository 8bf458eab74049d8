// The libFuzzer entry of the preview's converters: every input is read as BB code and as Live
// Journal markup, and the HTML checked.
#include "tests/fuzz/convert_one_markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ql::fuzz::ConvertMarkupInput(data, size);
    return 0;
}
