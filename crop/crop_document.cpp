#include "crop_document.h"

#include "guid_text.h"

#include <xml/xml_document.h>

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

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Takes a post out of the document together with the line break and indentation before it (or,
// for a first post, whose leading blanks the parser keeps with its parent, the blanks after it),
// so the posts that remain keep the file's layout without an empty line per removed post.
// True when the post itself went (the caller counts it either way).
bool RemovePost(XmlNode post) {
    const pugi::xml_node node = post.Raw().node();
    const auto blank = [](const pugi::xml_node& text) {
        return text.type() == pugi::node_pcdata && IsBlank(text.value());
    };
    pugi::xml_node spacing = node.previous_sibling();
    if (!blank(spacing))
        spacing = node.previous_sibling() ? pugi::xml_node() : node.next_sibling();
    if (!post.Remove())
        return false;
    if (blank(spacing))
        spacing.parent().remove_child(spacing);
    return true;
}

} // namespace

CropCounts CropDocument(XmlDocument& document) {
    CropCounts counts;
    const XmlNode root = document.DocumentElement();
    const XmlQuery allPosts("/tumblr/posts/post");
    counts.before = root.SelectNodes(allPosts).Length();

    // A post without a type is no photo post either (a plain "@type!='photo'" would keep it).
    XmlNodeList nonPhoto = root.SelectNodes("/tumblr/posts/post[not(@type='photo')]");
    for (int32_t k = 0; k < nonPhoto.Length(); ++k) {
        RemovePost(nonPhoto.Item(k));
        ++counts.nonPhotoRemoved; // counted even if the node could not be taken out
    }

    const XmlQuery captionQuery("photo-caption");
    const XmlQuery tagQuery("tag");
    std::vector<pugi::xpath_node> tags;
    std::string scratch;
    XmlNodeList photos = root.SelectNodes("/tumblr/posts/post[@type='photo']");
    for (int32_t k = 0; k < photos.Length(); ++k) {
        XmlNode post = photos.Item(k);
        if (TextHoldsGuid(post.SelectSingleNode(captionQuery), scratch))
            continue;
        if (AnyTagHoldsGuid(post, tagQuery, tags, scratch)) {
            ++counts.foundGuidTags;
            continue;
        }
        RemovePost(post);
        ++counts.nonGuidRemoved;
    }

    counts.after = root.SelectNodes(allPosts).Length();
    return counts;
}

} // namespace ql
