#pragma once

#include "engine/cvalue.h"
#include "engine/photo_post_walk.h"
#include "engine/queries.h"

#include "services/xml/xml_text.h"

namespace ql {

// Reads a picture's two addresses into a CValue: the picture at the chosen width, and what it
// links to, its 1280-pixel version or (linkToPost) the page of its post.
class PictureAddressReader {
  public:
    PictureAddressReader(const PhotoPostWalk& walk, int32_t sizeCode, bool linkToPost)
        : atWidth_(PictureUrlQuery(sizeCode)), picture1280_(PictureUrlQuery(0)),
          postLink_(PostLinkQuery(walk.Request().settings.LinkToPostFormat)), linkToPost_(linkToPost) {}

    void Read(const XmlNode& post, const XmlNode& photo, CValue& value) {
        value.SetIMGElement(NodeTextView(photo.SelectSingleNode(atWidth_), scratch_));
        value.SetURLElement(NodeTextView(
            linkToPost_ ? post.SelectSingleNode(postLink_) : photo.SelectSingleNode(picture1280_), scratch_));
    }

  private:
    const XmlQuery& atWidth_;
    const XmlQuery& picture1280_;
    const XmlQuery& postLink_;
    bool linkToPost_;
    std::string scratch_;
};

} // namespace ql
