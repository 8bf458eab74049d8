#include "generators.h"

#include "generation_settings.h"
#include "markup.h"
#include "picture_markup.h"
#include "method_catalogue.h"
#include "photo_post_walk.h"

#include <support/text_ops.h>

namespace ql {

// Every picture with its post's first caption line as a link to the post above it.
bool GenerateWallpapersList(const std::string& xmlFileName, int32_t sizeCode, const std::string& searchFor,
                            StatusSink* sink, std::string& postText, int32_t& itemCount) {
    const XmlQuery& pictureAtWidth = PictureUrlQuery(PictureWidthText(sizeCode));
    const XmlQuery& picture1280 = PictureUrlQuery("1280");
    const XmlQuery& postLink = PostLinkQuery(Settings().LinkToPostFormat);
    CValue value;
    std::string text;
    PhotoPostWalk walk(xmlFileName, searchFor, sink, itemCount);
    bool done = walk.Run([&](const XmlNode& post) {
        const XmlNodeList& photos = walk.Pictures(post);
        for (int32_t j = 0; j < photos.Length(); ++j) {
            XmlNode photo = photos.Item(j);
            value.SetIMGElement(walk.Text(photo, pictureAtWidth));
            value.SetURLElement(walk.Text(photo, picture1280));
            std::string caption = GetLineOnly(walk.Text(post, CaptionQuery()));
            if (!caption.empty()) {
                text += FormatLineBreak(FormatLink(walk.Text(post, postLink), caption));
                text += FormatLineBreak("");
            }
            std::string item = FormatLinkedImage(value);
            text += FormatLineBreak(item);
            text += FormatLineBreak("");
        }
    });
    if (!done)
        return false;
    TrimCRLFInPlace(text);
    postText = FormatMoreCut(text);
    return true;
}

} // namespace ql
