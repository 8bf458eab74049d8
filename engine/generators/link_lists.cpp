#include "engine/generators.h"

#include "engine/photo_post_walk.h"

namespace ql {
namespace {

// Writes one address per line: as a link showing itself, or bare.
class AddressLines {
  public:
    AddressLines(const MarkupFormat& format, bool plain) : format_(format), plain_(plain) {}

    void Append(std::string& text, std::string_view address) {
        line_.clear();
        if (plain_)
            AppendEscapedAddress(format_, line_, address);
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

void GenerateDirectLinks(PhotoPostWalk& walk, bool plain) {
    const XmlQuery& picture1280 = PictureUrlQuery(0);
    AddressLines lines(walk.Markup(), plain);
    walk.WritePictures([&](std::string& text, const XmlNode&, const XmlNode& photo) {
        lines.Append(text, walk.TextView(photo, picture1280));
    });
}

void GenerateLinksToPosts(PhotoPostWalk& walk, bool plain) {
    const XmlQuery& postLink = PostLinkQuery(walk.Request().settings.LinkToPostFormat);
    AddressLines lines(walk.Markup(), plain);
    walk.WritePosts(
        [&](std::string& text, const XmlNode& post) { lines.Append(text, walk.TextView(post, postLink)); });
}

} // namespace ql
