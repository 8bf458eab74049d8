// The floor a crop is measured against: loads a backup whole as the program reads it, keeping its
// layout, then saves the same document unchanged to another file.
// Usage: quiverleaf_crop_baseline IN OUT

#include "bench/whole_document.h"

#include <pugixml.hpp>

#include <cstdio>

namespace {

// What rewriting a file must not lose: the declaration, the document type, comments, processing
// instructions, the blanks between elements and the line ends as they were.
constexpr unsigned kLayoutParseOptions = (ql::kXmlParseOptions & ~pugi::parse_eol) | pugi::parse_declaration |
                                         pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi |
                                         pugi::parse_ws_pcdata;

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    ql::bench::WholeDocument document;
    if (ql::Status loaded = document.Load(argv[1], kLayoutParseOptions); !loaded) {
        std::fprintf(stderr, "%s\n", loaded.ErrorText().c_str());
        return 1;
    }
    if (!document.Raw().save_file(argv[2], "", pugi::format_raw | pugi::format_no_declaration,
                                  pugi::encoding_utf8)) {
        std::fprintf(stderr, "Can't write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
