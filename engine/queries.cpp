#include "engine/queries.h"

#include "engine/generation_settings.h"
#include "engine/method_catalogue.h"

namespace ql {

const XmlQuery& PictureUrlQuery(int32_t sizeCode) {
    auto atWidth = [](int32_t code) {
        return XmlQuery("photo-url[@max-width=\"" + PictureWidthText(code) + "\"]");
    };
    // One query per size code, and one for every other code (whose width text is empty).
    static const XmlQuery byCode[] = {atWidth(0), atWidth(1), atWidth(2), atWidth(3), atWidth(-1)};
    return sizeCode >= 0 && sizeCode <= 3 ? byCode[sizeCode] : byCode[4];
}

const XmlQuery& PictureAltTextQuery() {
    static const XmlQuery altText("photo-alt-text");
    return altText;
}

const XmlQuery& PostLinkQuery(int32_t linkToPostFormat) {
    static const XmlQuery withSlug("@url-with-slug");
    static const XmlQuery noSlug("@url");
    return linkToPostFormat == link_to_post_format::NoSlug ? noSlug : withSlug;
}

} // namespace ql
