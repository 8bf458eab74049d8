#include "engine/generators.h"

#include "engine/caption_text.h"
#include "engine/photo_post_walk.h"
#include "engine/picture_addresses.h"
#include "engine/picture_markup.h"

namespace ql {

// Every picture with its post's first caption line as a link to the post above it.
void GenerateWallpapersList(PhotoPostWalk& walk, int32_t sizeCode) {
    const MarkupFormat& format = walk.Markup();
    PictureAddressReader addresses(walk, sizeCode, false);
    PictureMarkup pictures(format);
    const XmlQuery& postLink = PostLinkQuery(walk.Request().settings.LinkToPostFormat);
    CValue value;
    std::string captionText;
    std::string captionLink;
    walk.WritePictures(
        [&](std::string& text, const XmlNode& post, const XmlNode& photo) {
            addresses.Read(post, photo, value);
            // Read for every picture, so each picture of a photoset gets the caption line.
            std::string caption = GetLineOnly(walk.Text(post, CaptionQuery()));
            // The other formats take the caption's markup as it is; Markdown, whose text is
            // escaped, would show its tags, so it gets the line as plain text.
            if (format.postFormat == post_format::Markdown)
                caption = CaptionAsText(caption);
            if (!caption.empty()) {
                captionText.clear();
                AppendText(format, captionText, caption);
                captionLink.clear();
                AppendLink(format, captionLink, walk.TextView(post, postLink), captionText);
                AppendLineBreak(format, text, captionLink);
                AppendLineBreak(format, text, "");
            }
            pictures.AppendPictureLine(text, value);
        },
        [&](std::string& text) { WrapInMoreCut(format, text); });
}

} // namespace ql
