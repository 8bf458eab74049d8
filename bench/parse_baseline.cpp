// quiverleaf_parse_baseline FILE: reads FILE as the program does (the same checks of its text)
// and parses it into one whole document, and exits. A batch generation is measured against it
// beside the per-post floor (quiverleaf_per_post_floor): what a whole-document read costs in time
// and memory.

#include "bench/whole_document.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s FILE\n", argc > 0 ? argv[0] : "quiverleaf_parse_baseline");
        return 2;
    }
    ql::bench::WholeDocument document;
    if (ql::Status loaded = document.Load(argv[1]); !loaded) {
        std::fprintf(stderr, "%s\n", loaded.ErrorText().c_str());
        return 1;
    }
    return 0;
}
