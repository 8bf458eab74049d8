#include "generators.h"

#include "markup.h"
#include "photo_post_walk.h"
#include "picture_addresses.h"
#include "picture_markup.h"

#include <support/text_ops.h>

namespace ql {

// One picture per line, each followed by an empty line, in one cut.
bool GenerateHentaiGallery(const std::string& xmlFileName, int32_t sizeCode, bool ads, const std::string& searchFor,
                           StatusSink* sink, std::string& postText, int32_t& itemCount) {
    PictureAddressReader addresses(sizeCode, ads);
    CValue value;
    std::string item;
    std::string text;
    PhotoPostWalk walk(xmlFileName, searchFor, sink, itemCount);
    walk.ReserveOutput(text);
    bool done = walk.RunOverPictures([&](const XmlNode& post, const XmlNode& photo) {
        addresses.Read(post, photo, value);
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
