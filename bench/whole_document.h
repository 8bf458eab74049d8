#pragma once

// A backup parsed whole into one document: the baseline a batch run is measured against, and the
// yardstick the tests and the fuzz target hold the post index to.

#include "services/support/result.h"
#include "services/xml/xml_node.h"
#include "services/xml/xml_parse_options.h"
#include "services/xml/xml_source.h"

#include <pugixml.hpp>

#include <string>

namespace ql::bench {

class WholeDocument {
  public:
    // Reads the file as the post index does (its encoding converted, the same checks of the
    // text) and parses it whole; refuses what the index must refuse, with the reason and place
    // ("... at line L, column C."). parseOptions: pugixml's, the program's by default.
    Status Load(const std::string& path, unsigned parseOptions = kXmlParseOptions);
    XmlNode DocumentElement() const;
    pugi::xml_document& Raw() { return document_; }

  private:
    XmlSource source_;
    std::string text_; // the text parsed in place; it outlives the document
    pugi::xml_document document_;
};

} // namespace ql::bench
