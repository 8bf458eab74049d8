#pragma once

#include "services/support/result.h"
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
    // The post's element, or why the text does not parse.
    Result<XmlNode> Read(std::string_view postText);
    // The same for a post's text written into Buffer() by the caller (no copy).
    std::string& Buffer() { return buffer_; }
    Result<XmlNode> ReadBuffer();

  private:
    std::string buffer_;
    pugi::xml_document document_;
};

} // namespace ql
