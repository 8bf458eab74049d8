#include "generators.h"

#include "markup.h"
#include "photo_post_walk.h"
#include "picture_addresses.h"
#include "picture_markup.h"

#include <support/text_ops.h>

namespace ql {

// Every picture with its post's first caption line as a link to the post above it.
bool GenerateWallpapersList(const std::string& xmlFileName, int32_t sizeCode, const std::string& searchFor,
                            StatusSink* sink, std::string& postText, int32_t& itemCount) {
    PictureAddressReader addresses(sizeCode, false);
    const XmlQuery& postLink = PostLinkQuery(Settings().LinkToPostFormat);
    CValue value;
    std::string item;
    std::string text;
    PhotoPostWalk walk(xmlFileName, searchFor, sink, itemCount);
    walk.ReserveOutput(text);
    bool done = walk.RunOverPictures([&](const XmlNode& post, const XmlNode& photo) {
        addresses.Read(post, photo, value);
        // Read for every picture, so each picture of a photoset gets the caption line.
        std::string caption = GetLineOnly(walk.Text(post, CaptionQuery()));
        if (!caption.empty()) {
            item.clear();
            AppendLink(item, walk.TextView(post, postLink), caption);
            AppendLineBreak(text, item);
            AppendLineBreak(text, "");
        }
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
