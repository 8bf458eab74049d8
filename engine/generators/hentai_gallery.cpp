#include "engine/generators.h"

#include "engine/photo_post_walk.h"
#include "engine/picture_addresses.h"
#include "engine/picture_markup.h"

namespace ql {

// One picture per line, each followed by an empty line, in one cut.
void GenerateHentaiGallery(PhotoPostWalk& walk, int32_t sizeCode, bool ads) {
    const MarkupFormat& format = walk.Markup();
    PictureAddressReader addresses(walk, sizeCode, ads);
    PictureMarkup pictures(format);
    CValue value;
    walk.WritePictures(
        [&](std::string& text, const XmlNode& post, const XmlNode& photo) {
            addresses.Read(post, photo, value);
            pictures.AppendPictureLine(text, value);
        },
        [&](std::string& text) { WrapInMoreCut(format, text); });
}

} // namespace ql
