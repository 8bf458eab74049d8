#pragma once

#include "engine/cvalue.h"
#include "engine/largest_picture.h"
#include "engine/photo_post_walk.h"
#include "engine/queries.h"

#include "services/support/text_ops.h"
#include "services/xml/xml_text.h"

namespace ql {

// Reads the address of a picture's widest listed size (picture_size::Largest): the photo-url
// with the greatest max-width, the first of equal ones; none where no size gives a whole-number
// width. A v1 backup lists 1280 pixels at most; a post read from API v2 JSON adds its widest.
class WidestPictureReader {
  public:
    // The view lasts until the next Read.
    std::string_view Read(const XmlNode& photo) { return NodeTextView(LargestPictureUrl(photo), scratch_); }

  private:
    std::string scratch_;
};

// Reads a picture's two addresses into a CValue: the picture at the chosen width, and what it
// links to, its 1280-pixel version (its widest with picture_size::Largest) or (linkToPost) the
// page of its post; in Markdown also its alt text.
class PictureAddressReader {
  public:
    PictureAddressReader(const PhotoPostWalk& walk, int32_t sizeCode, bool linkToPost)
        : atWidth_(PictureUrlQuery(sizeCode)), picture1280_(PictureUrlQuery(0)),
          postLink_(PostLinkQuery(walk.Request().settings.LinkToPostFormat)), linkToPost_(linkToPost),
          largest_(walk.Request().settings.PictureSize == picture_size::Largest),
          altText_(walk.Markup().postFormat == post_format::Markdown) {}

    void Read(const XmlNode& post, const XmlNode& photo, CValue& value) {
        value.SetIMGElement(NodeTextView(photo.SelectSingleNode(atWidth_), scratch_));
        if (linkToPost_)
            value.SetURLElement(NodeTextView(post.SelectSingleNode(postLink_), scratch_));
        else if (largest_)
            value.SetURLElement(widest_.Read(photo));
        else
            value.SetURLElement(NodeTextView(photo.SelectSingleNode(picture1280_), scratch_));
        // Only Markdown shows alt texts: the other formats never read them.
        if (altText_)
            value.SetAltText(NodeTextView(photo.SelectSingleNode(PictureAltTextQuery()), scratch_));
    }

  private:
    const XmlQuery& atWidth_;
    const XmlQuery& picture1280_;
    const XmlQuery& postLink_;
    bool linkToPost_;
    bool largest_;
    bool altText_;
    WidestPictureReader widest_;
    std::string scratch_;
};

} // namespace ql
