#pragma once

#include <xml/xml_query.h>

#include <cstdint>

namespace ql {

// Every XPath the engine runs, compiled once per process and never changed afterwards, so
// generations on several threads share them safely.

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
// A picture's address at the width of a size code (PictureWidthText):
// photo-url[@max-width="W"]; code 0 is the 1280-pixel picture.
const XmlQuery& PictureUrlQuery(int32_t sizeCode);
// The post's page address: "@url-with-slug" (setting 0) or "@url" (setting 1).
const XmlQuery& PostLinkQuery(int32_t linkToPostFormat);

} // namespace ql
