#include "crop/crop_document.h"

#include "crop/guid_text.h"

#include "services/backup/post_index.h"
#include "services/support/two_parts.h"
#include "services/xml/backup_queries.h"
#include "services/xml/xml_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ql {
namespace {

bool TextHoldsGuid(const XmlNode& node, std::string& scratch) {
    return HoldsGuid(NodeTextView(node, scratch));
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

namespace {

// Decides the posts from first to last (positions in the index) into plan; plan.removed has room
// for every post, and each range writes only its own elements.
void PlanPosts(const PostIndex& index, size_t first, size_t last, std::vector<uint8_t>& removed,
               CropCounts& counts) {
    const std::vector<PostRange>& posts = index.Posts();
    const XmlQuery& captionQuery = CaptionQuery();
    const XmlQuery& tagQuery = TagsQuery();
    const std::unique_ptr<PostReader> reader = index.NewReader();
    std::vector<pugi::xpath_node> tags;
    std::string scratch;
    for (size_t k = first; k < last; ++k) {
        // The rule post[@type!='photo'] takes only posts that have a type: one without is kept,
        // and counted nowhere, as it is no photo post either.
        if (!posts[k].photo) {
            if (!posts[k].untyped) {
                removed[k] = 1;
                ++counts.nonPhotoRemoved;
            }
            continue;
        }
        // The check that accepted the file parsed every post: one that does not read holds no GUID.
        const Result<XmlNode> read = reader->Read(k);
        const XmlNode post = read ? read.Value() : XmlNode();
        if (TextHoldsGuid(post.SelectSingleNode(captionQuery), scratch))
            continue;
        if (AnyTagHoldsGuid(post, tagQuery, tags, scratch)) {
            ++counts.foundGuidTags;
            continue;
        }
        removed[k] = 1;
        ++counts.nonGuidRemoved;
    }
}

} // namespace

CropPlan PlanCrop(const PostIndex& index) {
    const size_t total = index.Posts().size();
    CropPlan plan;
    std::vector<uint8_t>& removed = plan.removed;
    removed.assign(total, 0);
    CropCounts first;
    CropCounts second;
    // A big backup's two halves are decided at once.
    const size_t half = SplitPays(total) ? total / 2 : total;
    (void)RunInTwo(
        half < total,
        [&] {
            PlanPosts(index, 0, half, removed, first);
            return Status();
        },
        [&] {
            PlanPosts(index, half, total, removed, second);
            return Status();
        });
    plan.counts.before = static_cast<int32_t>(total);
    plan.counts.nonPhotoRemoved = first.nonPhotoRemoved + second.nonPhotoRemoved;
    plan.counts.nonGuidRemoved = first.nonGuidRemoved + second.nonGuidRemoved;
    plan.counts.foundGuidTags = first.foundGuidTags + second.foundGuidTags;
    plan.counts.after = plan.counts.before - plan.counts.nonPhotoRemoved - plan.counts.nonGuidRemoved;
    return plan;
}

} // namespace ql
