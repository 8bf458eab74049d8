#pragma once

#include "services/support/result.h"
#include "services/xml/xml_node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ql {

// The response a JSON backup's posts came from, as reading each of them needs it.
struct V2PostSource {
    std::string blogUrl;  // the response's blog.url ("" when none)
    std::string blogName; // the response's blog.name ("" when none)
    bool textPostPictures = false;
};

// Reads one post of a JSON text, where it lies, as the v1 <post> element it stands for, with a
// parser and buffers reused from post to post. The nodes it gives last until the next Read.
class V2PostReader {
  public:
    V2PostReader();
    ~V2PostReader();
    V2PostReader(const V2PostReader&) = delete;
    V2PostReader& operator=(const V2PostReader&) = delete;

    // The post's element, or why it cannot be read.
    Result<XmlNode> Read(std::string_view text, uint64_t begin, uint64_t end, const V2PostSource& source);

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace ql
