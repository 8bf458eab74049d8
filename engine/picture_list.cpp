/*
 * Builds the preview entry of each picture from its XML nodes. Add fetches the post's fields
 * through ReadPost when the post position changes, copies them into a new entry, then fills in the
 * picture's own place and addresses. Both methods reuse the node list nodes_, so neither can rely
 * on its contents after the other has run.
 */
#include "engine/picture_list.h"

#include "engine/caption_text.h"
#include "engine/queries.h"

#include "services/xml/backup_queries.h"
#include "services/xml/xml_text.h"

namespace ql {
namespace {

const XmlQuery& PostIdQuery() {
    static const XmlQuery query("@id");
    return query;
}

const XmlQuery& PhotoUrlsQuery() {
    static const XmlQuery query("photo-url");
    return query;
}

const XmlQuery& MaxWidthQuery() {
    static const XmlQuery query("@max-width");
    return query;
}

} // namespace

void PictureLister::ReadPost(uint32_t post, const XmlNode& postNode) {
    current_ = PostPicture{};
    current_.post = post;
    current_.postId = NodeText(postNode.SelectSingleNode(PostIdQuery()));
    current_.postUrl = NodeText(postNode.SelectSingleNode(PostLinkQuery(settings_.LinkToPostFormat)));
    current_.captionLine =
        CaptionFirstLine(NodeTextView(postNode.SelectSingleNode(CaptionQuery()), scratch_));
    TagsQuery().SelectAll(postNode.Raw(), nodes_.Raw());
    for (int32_t i = 0; i < nodes_.Length(); ++i)
        current_.tags.push_back(NodeText(nodes_.Item(i)));
    hasPost_ = true;
}

void PictureLister::Add(uint32_t post, const XmlNode& postNode, int32_t place, const XmlNode& photo,
                        std::vector<PostPicture>& out) {
    if (out.size() >= kMostPicturesListed)
        return; // each half lists its first ones; the whole keeps the first of both
    // A fresh current_ already has post 0, so without hasPost_ the first post would never be read.
    // The position alone decides: pictures of one post should come in succession, or its fields
    // are read again.
    if (!hasPost_ || current_.post != post)
        ReadPost(post, postNode);
    PostPicture picture = current_;
    picture.picture = place;
    picture.pictureUrl = NodeText(photo.SelectSingleNode(PictureUrlQuery(0)));
    // The 250-pixel size, else the smallest the picture lists.
    PhotoUrlsQuery().SelectAll(photo.Raw(), nodes_.Raw());
    long smallest = 0;
    for (int32_t i = 0; i < nodes_.Length(); ++i) {
        const XmlNode url = nodes_.Item(i);
        // Text without a leading number gives 0, which the test for a positive width below skips.
        const long width = std::atol(NodeText(url.SelectSingleNode(MaxWidthQuery())).c_str());
        if (width == 250) {
            picture.thumbnailUrl = NodeText(url);
            break;
        }
        // Widths 500, 100, 75 end with 75; with 500, 250, 100 the loop stops at 250.
        if (width > 0 && (smallest == 0 || width < smallest)) {
            smallest = width;
            picture.thumbnailUrl = NodeText(url);
        }
    }
    out.push_back(std::move(picture));
}

} // namespace ql
