/*
 * Goes once through a picture's photo-url children, keeping the widest so far, and wraps the
 * winner as an XmlNode.
 */
#include "engine/largest_picture.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace ql {

XmlNode LargestPictureUrl(const XmlNode& picture) {
    pugi::xml_node widest;
    uint64_t widestWidth = 0;
    for (pugi::xml_node size = picture.Raw().node().child("photo-url"); size;
         size = size.next_sibling("photo-url")) {
        const char* text = size.attribute("max-width").value();
        const char* end = text + std::strlen(text);
        uint64_t width = 0;
        const auto [stop, error] = std::from_chars(text, end, width);
        // The whole value must be digits: "500px" stops early, while an empty or missing width and
        // one beyond 64 bits give an error.
        if (error != std::errc() || stop != end || stop == text)
            continue;
        // Without the first test a lone size of width 0 would never be taken.
        if (!widest || width > widestWidth) {
            widest = size;
            widestWidth = width;
        }
    }
    return widest ? XmlNode(pugi::xpath_node(widest)) : XmlNode();
}

} // namespace ql
