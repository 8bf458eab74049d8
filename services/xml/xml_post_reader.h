#pragma once

#include "services/xml/xml_node.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace ql {

// Parses one post's text alone, with the options a whole document is parsed with, into a small
// document and buffer that are reused from post to post. The nodes it gives last until the next
// Read.
class XmlPostReader {
  public:
    // The post's element, or an empty node when the text does not parse (Result() says why).
    XmlNode Read(std::string_view postText);
    // The same for a post's text written into Buffer() by the caller (no copy).
    std::string& Buffer() { return buffer_; }
    XmlNode ReadBuffer();
    const pugi::xml_parse_result& Result() const { return result_; }

  private:
    std::string buffer_;
    pugi::xml_document document_;
    pugi::xml_parse_result result_;
};

} // namespace ql
