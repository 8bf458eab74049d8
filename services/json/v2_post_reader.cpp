/*
 * Turns one slice of JSON text into a v1 post element: the slice is parsed, rewritten as XML in
 * the XML reader's own buffer, then parsed there, each step relying on the one before.
 */
#include "services/json/v2_post_reader.h"

#include "services/json/json_piece_parser.h"
#include "services/json/v2_post.h"
#include "services/xml/xml_post_reader.h"

namespace ql {

struct V2PostReader::Parts {
    JsonPieceParser parser;
    V2Post post;
    XmlPostReader xmlReader;
};

V2PostReader::V2PostReader() : parts_(std::make_unique<Parts>()) {}

V2PostReader::~V2PostReader() = default;

Result<XmlNode> V2PostReader::Read(std::string_view text, uint64_t begin, uint64_t end,
                                   const V2PostSource& source) {
    Parts& parts = *parts_;
    Result<simdjson::dom::element> parsed = parts.parser.Parse(text, {begin, end});
    if (!parsed)
        return Error{parsed.ErrorText()};
    const simdjson::dom::element value = parsed.Value();
    // The post is written where the XML reader parses it in place.
    std::string& xml = parts.xmlReader.Buffer();
    // ReadV2Post appends, so the last post's text must go first.
    xml.clear();
    const V2PostContext context{source.blogUrl, source.blogName, source.textPostPictures};
    // A post of another kind gives true but writes nothing, so the empty buffer is tested too.
    if (!ReadV2Post(value, context, parts.post, &xml) || xml.empty())
        return Error{"The post at byte " + std::to_string(begin) + " is no photo post"};
    return parts.xmlReader.ReadBuffer();
}

} // namespace ql
