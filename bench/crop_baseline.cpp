// The floor a crop is measured against: loads a backup as the crop does (keeping its layout),
// then saves the same document unchanged to another file.
// Usage: quiverleaf_crop_baseline IN OUT

#include "services/xml/xml_document.h"

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    ql::XmlDocument document;
    document.KeepLayout(true);
    if (ql::XmlLoadResult loaded = document.Load(argv[1]); !loaded) {
        std::fprintf(stderr, "%s\n", loaded.Fault().Reason.c_str());
        return 1;
    }
    if (ql::Status saved = document.Save(argv[2]); !saved) {
        std::fprintf(stderr, "%s\n", saved.ErrorText().c_str());
        return 1;
    }
    return 0;
}
