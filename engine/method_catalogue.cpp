/*
 * Keeps the fixed table of generation methods and turns it into the numbered captions of
 * GetMethodList. A row's position is its method index, so inserting, removing or moving a row
 * renumbers the methods after it. The size code in a row becomes a pixel width through
 * PictureWidthText, which PictureUrlQuery also uses to build its queries.
 */
#include "engine/method_catalogue.h"

namespace ql {

const std::vector<MethodEntry>& MethodCatalogue() {
    using G = GeneratorKind;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ makes this first construction safe when several threads call at once.
    static const std::vector<MethodEntry> catalogue = {
        {"Wallpapers list, 250px", G::WallpapersList, 2, false},
        {"Wallpapers list, 500px", G::WallpapersList, 1, false},
        {"Single line gallery, 75px", G::SingleLineGallery, 3, false},
        {"Single line gallery, 250px", G::SingleLineGallery, 2, false},
        {"Single line gallery, 500px", G::SingleLineGallery, 1, false},
        {"Single line gallery ADS, 75px", G::SingleLineGallery, 3, true},
        {"Single line gallery ADS, 250px", G::SingleLineGallery, 2, true},
        {"Single line gallery ADS, 500px", G::SingleLineGallery, 1, true},
        {"Debug pictures list, 75px", G::DebugPicturesList, 3, false},
        {"Debug pictures list, 250px", G::DebugPicturesList, 2, false},
        {"Debug pictures list, 500px", G::DebugPicturesList, 1, false},
        {"Hentai gallery, 75px", G::HentaiGallery, 3, false},
        {"Hentai gallery, 250px", G::HentaiGallery, 2, false},
        {"Hentai gallery, 500px", G::HentaiGallery, 1, false},
        {"Hentai gallery ADS, 75px", G::HentaiGallery, 3, true},
        {"Hentai gallery ADS, 250px", G::HentaiGallery, 2, true},
        {"Hentai gallery ADS, 500px", G::HentaiGallery, 1, true},
        {"Direct links to 1280px pictures", G::DirectLinks, -1, false},
        {"Direct links to 1280px pictures, plain", G::DirectLinks, -1, true},
        {"Links to posts", G::LinksToPosts, -1, false},
        {"Links to posts, plain", G::LinksToPosts, -1, true},
        {"Ruby hash, 75px", G::RubyHash, 3, false},
        {"Ruby hash, 250px", G::RubyHash, 2, false},
        {"Ruby hash, 500px", G::RubyHash, 1, false},
        {"Ruby hash ADS, 75px", G::RubyHash, 3, true},
        {"Ruby hash ADS, 250px", G::RubyHash, 2, true},
        {"Ruby hash ADS, 500px", G::RubyHash, 1, true},
    };
    return catalogue;
}

std::vector<std::string> GetMethodList() {
    std::vector<std::string> list;
    const auto& catalogue = MethodCatalogue();
    list.reserve(catalogue.size());
    // The number is the row's index, so row 17 becomes "17. Direct links to 1280px pictures".
    for (size_t index = 0; index < catalogue.size(); ++index)
        list.push_back(std::to_string(index) + ". " + catalogue[index].caption);
    return list;
}

// A higher code means a narrower picture. The -1 of the link methods takes the default branch and
// gives an empty text, which PictureUrlQuery relies on for its fallback query.
std::string PictureWidthText(int32_t sizeCode) {
    switch (sizeCode) {
    case 0:
        return "1280";
    case 1:
        return "500";
    case 2:
        return "250";
    case 3:
        return "75";
    default:
        return {};
    }
}

} // namespace ql
