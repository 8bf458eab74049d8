#include "generators.h"

#include "markup.h"
#include "photo_post_walk.h"
#include "picture_addresses.h"
#include "picture_markup.h"

#include <support/text_ops.h>

namespace ql {

// Every picture numbered 1, 2, 3... over all posts, linked to its 1280-pixel version.
bool GenerateDebugPicturesList(const std::string& xmlFileName, int32_t sizeCode, const std::string& searchFor,
                               StatusSink* sink, std::string& postText, int32_t& itemCount) {
    PictureAddressReader addresses(sizeCode, false);
    CValue value;
    int32_t pictureNumber = 0;
    std::string item;
    std::string text;
    PhotoPostWalk walk(xmlFileName, searchFor, sink, itemCount);
    walk.ReserveOutput(text);
    bool done = walk.RunOverPictures([&](const XmlNode& post, const XmlNode& photo) {
        addresses.Read(post, photo, value);
        ++pictureNumber;
        item = std::to_string(pictureNumber) + ".";
        AppendLineBreak(text, item);
        AppendLineBreak(text, "");
        AppendPictureLine(text, value, item);
    });
    if (!done)
        return false;
    TrimCRLFInPlace(text);
    WrapInMoreCut(text);
    postText = std::move(text);
    return true;
}

} // namespace ql
