#pragma once

#include "services/backup/post_index.h"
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

// Reads the posts of an index whose posts are v1 XML text, each parsed alone from its text
// (Index::PostText).
template <typename Index> class XmlTextPostReader final : public PostReader {
  public:
    explicit XmlTextPostReader(const Index& index) : index_(index) {}
    Result<XmlNode> Read(size_t post) override { return reader_.Read(index_.PostText(index_.Posts()[post])); }

  private:
    const Index& index_;
    XmlPostReader reader_;
};

} // namespace ql
