// The libFuzzer entry of the template compiler: every input is compiled as a template file and,
// when it compiles, two posts are written through it.
#include "tests/fuzz/compile_one_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ql::fuzz::CompileTemplateFromInput(data, size);
    return 0;
}
