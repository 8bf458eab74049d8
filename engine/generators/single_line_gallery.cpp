#include "generators.h"

#include "markup.h"
#include "photo_post_walk.h"
#include "picture_addresses.h"
#include "picture_markup.h"

namespace ql {

// One line of thumbnails, each followed by a space, in a cut inside a left-aligned block.
bool GenerateSingleLineGallery(const std::string& xmlFileName, int32_t sizeCode, bool ads,
                               const std::string& searchFor, StatusSink* sink, std::string& postText,
                               int32_t& itemCount) {
    PictureAddressReader addresses(sizeCode, ads);
    CValue value;
    std::string text;
    PhotoPostWalk walk(xmlFileName, searchFor, sink, itemCount);
    walk.ReserveOutput(text);
    bool done = walk.RunOverPictures([&](const XmlNode& post, const XmlNode& photo) {
        addresses.Read(post, photo, value);
        AppendLinkedImage(text, value);
        text += ' ';
    });
    if (!done)
        return false;
    // The only generator that keeps its text untrimmed: the last item's space stays.
    WrapInMoreCut(text);
    WrapLeftAligned(text);
    postText = std::move(text);
    return true;
}

} // namespace ql
