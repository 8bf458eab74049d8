#pragma once

#include "services/xml/xml_node.h"
#include "services/xml/xml_source.h"

#include "services/support/result.h"

#include <pugixml.hpp>

#include <string>
#include <utility>

namespace ql {

// Why a Load failed, with the line and column of the fault where there is one.
struct XmlParseError {
    std::string Reason;
    int64_t Line = 0;   // 1-based; 0 when the fault has no place in the text
    int64_t Column = 0; // 1-based, in characters
};

// What a Load gave: success, or the fault with its place; returned by value.
class [[nodiscard]] XmlLoadResult {
  public:
    XmlLoadResult() = default; // success
    XmlLoadResult(XmlParseError fault) : failed_(true), fault_(std::move(fault)) {}

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    // Empty after success.
    const XmlParseError& Fault() const { return fault_; }
    Status AsStatus() const { return Ok() ? Status() : Status(Error{fault_.Reason}); }

  private:
    bool failed_ = false;
    XmlParseError fault_;
};

// The error for a fault: the reason, and " at line L, column C" where it has a place (line > 0),
// then a full stop.
XmlParseError MakeParseError(std::string reason, int64_t line, int64_t column);
// pugixml's refusal in words; a file that could not be read is named.
std::string DescribeParseStatus(const pugi::xml_parse_result& result, const std::string& path);
// Whether pugixml's refusal has a place in the text.
bool ParseStatusHasPlace(pugi::xml_parse_status status);

// An XML document loaded from a file, queried with XPath 1.0.
class XmlDocument {
  public:
    // Loads and parses the file. Never throws: a missing, unreadable or ill-formed file, or a
    // folder, gives the fault.
    XmlLoadResult Load(const std::string& path);
    // Keeps, from the next Load on, what rewriting a file must not lose: the declaration, the
    // document type, comments, processing instructions and the blanks between elements; Save
    // then writes the nodes as they were instead of indenting them anew. Reading needs none of
    // it, so it is off by default (it costs memory on big files).
    void KeepLayout(bool keep) { keepLayout_ = keep; }

    XmlNode DocumentElement() const;

    // The text of a node: an attribute's value, an element's character data (all of its
    // descendants' text joined), or "" for no node.
    static std::string NodeText(const XmlNode& node);
    // The same, appended to out; the walk uses it to avoid a string per read.
    static void AppendNodeText(const XmlNode& node, std::string& out);
    // The same without a copy where the text lies in the document as one piece (an attribute,
    // an element holding only character data); otherwise it is gathered in scratch. The view
    // lasts as long as the document and scratch stay unchanged.
    static std::string_view NodeTextView(const XmlNode& node, std::string& scratch);

    // Writes the document atomically: on failure any existing file is left as it was.
    Status Save(const std::string& path) const;

    pugi::xml_document& Raw() { return document_; }

  private:
    // Why Load failed (with the place when line > 0); drops what was loaded.
    XmlLoadResult Fail(std::string reason, int64_t line, int64_t column);

    XmlSource source_; // the text the document was parsed from in place; it outlives the document
    pugi::xml_document document_;
    bool keepLayout_ = false;
};

} // namespace ql
