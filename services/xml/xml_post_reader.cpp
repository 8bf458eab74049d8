/*
 * Parses one post at a time in a reused buffer: Read copies the text in and ReadBuffer parses it
 * there.
 */
#include "services/xml/xml_post_reader.h"

#include "services/xml/xml_parse_fault.h"
#include "services/xml/xml_parse_options.h"

namespace ql {

Result<XmlNode> XmlPostReader::Read(std::string_view postText) {
    buffer_.assign(postText);
    return ReadBuffer();
}

Result<XmlNode> XmlPostReader::ReadBuffer() {
    // Parsing in place modifies buffer_ and leaves the nodes pointing into it, so changing the
    // buffer afterwards spoils them.
    const pugi::xml_parse_result result =
        document_.load_buffer_inplace(buffer_.data(), buffer_.size(), kXmlParseOptions, pugi::encoding_utf8);
    const pugi::xml_node post = document_.document_element();
    if (!result || !post)
        return Error{"A post's text does not parse as XML"};
    return XmlNode(pugi::xpath_node(post));
}

} // namespace ql
