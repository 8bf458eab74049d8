#include "engine/generators.h"

#include "engine/photo_post_walk.h"
#include "engine/picture_addresses.h"
#include "engine/picture_markup.h"

namespace ql {

// Every picture numbered 1, 2, 3... over all posts, linked to its 1280-pixel version.
void GenerateDebugPicturesList(PhotoPostWalk& walk, int32_t sizeCode) {
    const MarkupFormat& format = walk.Markup();
    PictureAddressReader addresses(walk, sizeCode, false);
    PictureMarkup pictures(format);
    CValue value;
    int32_t pictureNumber = 0;
    walk.InOneRun(); // the number runs on from post to post
    walk.WritePictures(
        [&](std::string& text, const XmlNode& post, const XmlNode& photo) {
            addresses.Read(post, photo, value);
            ++pictureNumber;
            AppendLineBreak(format, text, FormatText(format, std::to_string(pictureNumber) + "."));
            AppendLineBreak(format, text, "");
            pictures.AppendPictureLine(text, value);
        },
        [&](std::string& text) { WrapInMoreCut(format, text); });
}

} // namespace ql
