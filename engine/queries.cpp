#include "queries.h"

#include "generation_settings.h"

#include <map>
#include <mutex>

namespace ql {

const XmlQuery& PhotoPostsQuery() {
    static const XmlQuery query("/tumblr/posts/post[@type='photo']");
    return query;
}

const XmlQuery& PhotosetPhotosQuery() {
    static const XmlQuery query("photoset/photo");
    return query;
}

const XmlQuery& SelfQuery() {
    static const XmlQuery query(".");
    return query;
}

const XmlQuery& CaptionQuery() {
    static const XmlQuery query("photo-caption");
    return query;
}

const XmlQuery& TagsQuery() {
    static const XmlQuery query("tag");
    return query;
}

const XmlQuery& PictureUrlQuery(const std::string& widthText) {
    static std::mutex guard;
    static std::map<std::string, XmlQuery> byWidth;
    std::lock_guard lock(guard);
    auto found = byWidth.find(widthText);
    if (found == byWidth.end())
        found = byWidth.emplace(widthText, XmlQuery("photo-url[@max-width=\"" + widthText + "\"]")).first;
    return found->second;
}

const XmlQuery& PostLinkQuery(int32_t linkToPostFormat) {
    static const XmlQuery withSlug("@url-with-slug");
    static const XmlQuery noSlug("@url");
    return linkToPostFormat == link_to_post_format::NoSlug ? noSlug : withSlug;
}

} // namespace ql
