#pragma once

#include "services/xml/xml_node.h"

namespace ql {

// A picture's widest size: of its photo-url children, the one whose max-width is the largest
// number (the first of equals; a width that is no whole number counts for none). A v1 backup
// lists 1280 pixels at most; a reader that knows a wider size adds it as one more photo-url.
// An empty node when the picture lists no size.
XmlNode LargestPictureUrl(const XmlNode& picture);

} // namespace ql
