#pragma once

#include "xml_document.h"

#include <memory>
#include <string>

namespace ql {

// Where a generation gets its parsed document from. A caller that generates again and again
// from the same file (the window) hands in a source that keeps the parsed document; without
// one, every generation parses the file anew.
class XmlDocumentSource {
  public:
    virtual ~XmlDocumentSource() = default;

    // The parsed document of the file at path, or nullptr with the reason in error. Called from
    // the thread that runs the generation.
    virtual std::shared_ptr<const XmlDocument> Load(const std::string& path, XmlParseError& error) = 0;
};

} // namespace ql
