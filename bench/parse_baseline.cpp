// quiverleaf_parse_baseline FILE: loads FILE into the program's XML layer, with the same call and
// options a generation uses, and exits. The floor a batch generation is measured against: what
// is left above it is the engine's own time and memory.

#include <xml/xml_document.h>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s FILE\n", argc > 0 ? argv[0] : "quiverleaf_parse_baseline");
        return 2;
    }
    ql::XmlDocument document;
    if (!document.Load(argv[1], false)) {
        std::fprintf(stderr, "%s\n", document.ParseError().Reason.c_str());
        return 1;
    }
    return 0;
}
