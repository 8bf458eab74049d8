#include "crop_document.h"

#include "guid_text.h"

#include <xml/xml_document.h>
#include <xml/xml_post_index.h>
#include <xml/xml_post_reader.h>

#include <string>
#include <vector>

namespace ql {
namespace {

bool TextHoldsGuid(const XmlNode& node, std::string& scratch) {
    return HoldsGuid(XmlDocument::NodeTextView(node, scratch));
}

bool AnyTagHoldsGuid(const XmlNode& post, const XmlQuery& tagQuery, std::vector<pugi::xpath_node>& tags,
                     std::string& scratch) {
    tags.clear();
    tagQuery.SelectAll(post.Raw(), tags);
    for (const pugi::xpath_node& tag : tags)
        if (TextHoldsGuid(XmlNode(tag), scratch))
            return true;
    return false;
}

} // namespace

CropPlan PlanCrop(const XmlPostIndex& index) {
    CropPlan plan;
    const std::vector<PostRange>& posts = index.Posts();
    plan.counts.before = static_cast<int32_t>(posts.size());
    plan.removed.assign(posts.size(), false);

    const XmlQuery captionQuery("photo-caption");
    const XmlQuery tagQuery("tag");
    XmlPostReader reader;
    std::vector<pugi::xpath_node> tags;
    std::string scratch;
    for (size_t k = 0; k < posts.size(); ++k) {
        // A post without a type is no photo post either.
        if (!posts[k].photo) {
            plan.removed[k] = true;
            ++plan.counts.nonPhotoRemoved;
            continue;
        }
        XmlNode post = reader.Read(index.PostText(posts[k]));
        if (TextHoldsGuid(post.SelectSingleNode(captionQuery), scratch))
            continue;
        if (AnyTagHoldsGuid(post, tagQuery, tags, scratch)) {
            ++plan.counts.foundGuidTags;
            continue;
        }
        plan.removed[k] = true;
        ++plan.counts.nonGuidRemoved;
    }
    plan.counts.after = plan.counts.before - plan.counts.nonPhotoRemoved - plan.counts.nonGuidRemoved;
    return plan;
}

} // namespace ql
