#include "engine/generators.h"

#include "engine/photo_post_walk.h"
#include "engine/picture_addresses.h"
#include "engine/picture_markup.h"

namespace ql {

// One line of thumbnails, each followed by a space, in a cut inside a left-aligned block.
void GenerateSingleLineGallery(PhotoPostWalk& walk, int32_t sizeCode, bool ads) {
    const MarkupFormat& format = walk.Markup();
    PictureAddressReader addresses(walk, sizeCode, ads);
    PictureMarkup pictures(format);
    CValue value;
    walk.WritePictures(
        [&](std::string& text, const XmlNode& post, const XmlNode& photo) {
            addresses.Read(post, photo, value);
            pictures.AppendLinkedImage(text, value);
            text += ' ';
        },
        [&](std::string& text) {
            WrapInMoreCut(format, text);
            WrapLeftAligned(format, text);
        },
        TextEnds::Kept); // the only generator that keeps its text untrimmed: the last space stays
}

} // namespace ql
