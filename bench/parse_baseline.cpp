// quiverleaf_parse_baseline FILE: loads FILE into the program's XML layer as one whole document,
// and exits. A batch generation is measured against it beside the per-post floor
// (quiverleaf_per_post_floor): what a whole-document read costs in time and memory.

#include "services/xml/xml_document.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s FILE\n", argc > 0 ? argv[0] : "quiverleaf_parse_baseline");
        return 2;
    }
    ql::XmlDocument document;
    if (ql::XmlLoadResult loaded = document.Load(argv[1]); !loaded) {
        std::fprintf(stderr, "%s\n", loaded.Fault().Reason.c_str());
        return 1;
    }
    return 0;
}
