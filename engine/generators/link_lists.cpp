#include "generators.h"

#include "generation_settings.h"
#include "markup.h"
#include "photo_post_walk.h"

#include <support/text_ops.h>

namespace ql {
namespace {

// One address per line: as a link showing itself, or bare.
void AppendAddress(std::string& text, const std::string& address, bool plain) {
    text += FormatLineBreak(plain ? EscapeAddress(address) : FormatLink(address, ""));
}

} // namespace

bool GenerateDirectLinks(const std::string& xmlFileName, bool plain, const std::string& searchFor, StatusSink* sink,
                         std::string& postText, int32_t& itemCount) {
    const XmlQuery& picture1280 = PictureUrlQuery("1280");
    std::string text;
    PhotoPostWalk walk(xmlFileName, searchFor, sink, itemCount);
    walk.ReserveOutput(text);
    bool done = walk.RunOverPictures([&](const XmlNode&, const XmlNode& photo) {
        AppendAddress(text, walk.Text(photo, picture1280), plain);
    });
    if (!done)
        return false;
    TrimCRLFInPlace(text);
    postText = std::move(text);
    return true;
}

bool GenerateLinksToPosts(const std::string& xmlFileName, bool plain, const std::string& searchFor,
                          StatusSink* sink, std::string& postText, int32_t& itemCount) {
    const XmlQuery& postLink = PostLinkQuery(Settings().LinkToPostFormat);
    std::string text;
    PhotoPostWalk walk(xmlFileName, searchFor, sink, itemCount);
    walk.ReserveOutput(text);
    bool done = walk.Run([&](const XmlNode& post) { AppendAddress(text, walk.Text(post, postLink), plain); });
    if (!done)
        return false;
    TrimCRLFInPlace(text);
    postText = std::move(text);
    return true;
}

} // namespace ql
