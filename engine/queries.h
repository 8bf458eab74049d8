#pragma once

#include "services/xml/backup_queries.h"
#include "services/xml/xml_query.h"

#include <cstdint>

namespace ql {

// The queries that depend on a generation's choices (the picture size, the link format),
// compiled once per process and never changed afterwards, so generations on several threads
// share them safely. The queries on a backup's posts themselves, which the crop runs too, are
// in xml/backup_queries.h.
// A picture's address at the width of a size code (PictureWidthText):
// photo-url[@max-width="W"]; code 0 is the 1280-pixel picture.
const XmlQuery& PictureUrlQuery(int32_t sizeCode);
// A picture's alt text, where its backup gives one (photo-alt-text; a v2 NPF image's alt_text).
const XmlQuery& PictureAltTextQuery();
// The post's page address: "@url-with-slug" (setting 0) or "@url" (setting 1).
const XmlQuery& PostLinkQuery(int32_t linkToPostFormat);

} // namespace ql
