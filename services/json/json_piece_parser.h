#pragma once

#include "services/json/json_post_scan.h"

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ql {

// Parses one value of a JSON text alone (a post, or a response's blog), into a parser reused from
// value to value.
class JsonPieceParser {
  public:
    // Parses the bytes of text in range. A lone surrogate's \u escape stands for no character.
    // False when the piece is not valid JSON (or no memory is left to parse it): reason says why,
    // in our words, and offset where in text.
    // paddedAfter: the bytes after text, up to simdjson::SIMDJSON_PADDING of them, may be read.
    bool Parse(std::string_view text, const JsonRange& range, simdjson::dom::element& value,
               std::string& reason, uint64_t& offset, bool paddedAfter = false);

  private:
    simdjson::dom::parser parser_;
    bool allocated_ = false; // the parser's room is made at the first parse
    std::string buffer_;
};

} // namespace ql
