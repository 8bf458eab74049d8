#pragma once

#include "services/xml/xml_query.h"

namespace ql {

// The queries on a backup (a read response of the web API) that a generation and the crop
// both run, compiled once per process and never changed afterwards, so walks on several
// threads share them safely.

// The photo posts of a read response: "/tumblr/posts/post[@type='photo']".
const XmlQuery& PhotoPostsQuery();
// The pictures of a photoset post, in file order: "photoset/photo".
const XmlQuery& PhotosetPhotosQuery();
// The post itself, standing as its single picture: ".".
const XmlQuery& SelfQuery();
// The post's caption: "photo-caption".
const XmlQuery& CaptionQuery();
// The post's tags: "tag".
const XmlQuery& TagsQuery();

} // namespace ql
