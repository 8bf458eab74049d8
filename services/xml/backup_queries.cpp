/*
 * Each accessor builds its XPath query on first call in a function-local static, which C++
 * initialises once even under concurrent calls; all but the photo posts path are relative to a
 * context node.
 */
#include "services/xml/backup_queries.h"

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

} // namespace ql
