/*
 * Parses a post inside a reused buffer: pugixml writes into these bytes and its nodes point into
 * them, so refilling the buffer invalidates nodes handed out earlier.
 */
#include "services/xml/xml_post_reader.h"

#include "services/xml/xml_parse_options.h"

namespace ql {

XmlNode XmlPostReader::Read(std::string_view postText) {
    buffer_.assign(postText);
    return ReadBuffer();
}

XmlNode XmlPostReader::ReadBuffer() {
    result_ =
        document_.load_buffer_inplace(buffer_.data(), buffer_.size(), kXmlParseOptions, pugi::encoding_utf8);
    pugi::xml_node post = document_.document_element();
    return result_ && post ? XmlNode(pugi::xpath_node(post)) : XmlNode();
}

} // namespace ql
