#pragma once

#include "services/json/json_post_scan.h"
#include "services/support/result.h"

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ql {

// Parses one value of a JSON text alone (a post, or a response's blog), into a parser reused from
// value to value.
class JsonPieceParser {
  public:
    // Parses the bytes of text in range into the value, which lasts until the next Parse. A lone
    // surrogate's \u escape stands for no character. A piece that is not valid JSON (or no memory
    // left to parse it) gives the reason in our words, with its line and column in text.
    // paddedAfter: the bytes after text, up to simdjson::SIMDJSON_PADDING of them, may be read.
    Result<simdjson::dom::element> Parse(std::string_view text, const JsonRange& range,
                                         bool paddedAfter = false);

  private:
    simdjson::dom::parser parser_;
    bool allocated_ = false; // the parser's room is made at the first parse
    std::string buffer_;
};

} // namespace ql
