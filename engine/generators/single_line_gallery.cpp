#include "generators.h"

#include "generation_settings.h"
#include "markup.h"
#include "picture_markup.h"
#include "method_catalogue.h"
#include "photo_post_walk.h"

namespace ql {

// One line of thumbnails, each followed by a space, in a cut inside a left-aligned block.
bool GenerateSingleLineGallery(const std::string& xmlFileName, int32_t sizeCode, bool ads,
                               const std::string& searchFor, StatusSink* sink, std::string& postText,
                               int32_t& itemCount) {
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
            value.SetURLElement(ads ? walk.Text(post, postLink) : walk.Text(photo, picture1280));
            std::string item = FormatLinkedImage(value);
            text += item;
            text += ' ';
        }
    });
    if (!done)
        return false;
    // The only generator that keeps its text untrimmed: the last item's space stays.
    postText = FormatLeftAligned(FormatMoreCut(text));
    return true;
}

} // namespace ql
