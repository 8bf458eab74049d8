#include "engine/generators.h"

#include "engine/photo_post_walk.h"
#include "engine/picture_addresses.h"

namespace ql {
namespace {

// Writes one address per line: as a link showing itself, or bare (AppendBareAddress).
class AddressLines {
  public:
    AddressLines(const MarkupFormat& format, bool plain) : format_(format), plain_(plain) {}

    void Append(std::string& text, std::string_view address) {
        line_.clear();
        if (plain_)
            AppendBareAddress(format_, line_, address);
        else
            AppendLink(format_, line_, address, "");
        AppendLineBreak(format_, text, line_);
    }

  private:
    const MarkupFormat& format_;
    bool plain_;
    std::string line_; // reused: a list has a line per picture or post
};

} // namespace

// The 1280-pixel picture of every picture, or its widest size with picture_size::Largest.
void GenerateDirectLinks(PhotoPostWalk& walk, bool plain) {
    const XmlQuery& picture1280 = PictureUrlQuery(0);
    const bool largest = walk.Request().settings.PictureSize == picture_size::Largest;
    WidestPictureReader widest;
    AddressLines lines(walk.Markup(), plain);
    walk.WritePictures([&](std::string& text, const XmlNode&, const XmlNode& photo) {
        lines.Append(text, largest ? widest.Read(photo) : walk.TextView(photo, picture1280));
    });
}

void GenerateLinksToPosts(PhotoPostWalk& walk, bool plain) {
    const XmlQuery& postLink = PostLinkQuery(walk.Request().settings.LinkToPostFormat);
    AddressLines lines(walk.Markup(), plain);
    walk.WritePosts(
        [&](std::string& text, const XmlNode& post) { lines.Append(text, walk.TextView(post, postLink)); });
}

} // namespace ql
