#include "generators.h"

#include "generation_settings.h"
#include "markup.h"
#include "photo_post_walk.h"

#include <support/text_ops.h>

namespace ql {
namespace {

// One address per line: as a link showing itself, or bare.
void AppendAddress(std::string& text, std::string_view address, bool plain) {
    thread_local std::string line; // reused: a list has a line per picture or post
    line.clear();
    if (plain)
        AppendEscapedAddress(line, address);
    else
        AppendLink(line, address, "");
    AppendLineBreak(text, line);
}

} // namespace

bool GenerateDirectLinks(const std::string& xmlFileName, bool plain, const std::string& searchFor, StatusSink* sink,
                         std::string& postText, int32_t& itemCount) {
    const XmlQuery& picture1280 = PictureUrlQuery("1280");
    std::string text;
    PhotoPostWalk walk(xmlFileName, searchFor, sink, itemCount);
    walk.ReserveOutput(text);
    bool done = walk.RunOverPictures([&](const XmlNode&, const XmlNode& photo) {
        AppendAddress(text, walk.TextView(photo, picture1280), plain);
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
    bool done = walk.Run([&](const XmlNode& post) { AppendAddress(text, walk.TextView(post, postLink), plain); });
    if (!done)
        return false;
    TrimCRLFInPlace(text);
    postText = std::move(text);
    return true;
}

} // namespace ql
