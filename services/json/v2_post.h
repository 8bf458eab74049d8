#pragma once

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ql {

// What a post may need from outside itself.
struct V2PostContext {
    std::string_view blogUrl;      // the response's blog.url ("" when none)
    std::string_view blogName;     // the response's blog.name ("" when none)
    bool textPostPictures = false; // read text posts with pictures as photo posts
};

// One API v2 post read into the fields of a v1 read post, written as its <post> element.
struct V2Post {
    std::string id; // decimal digits
    int64_t timestamp = 0;
    bool liked = false; // it has a liked_timestamp
    int64_t likedTimestamp = 0;
    bool photo = false;
    bool textWithPictures = false; // a text post with pictures, read as a text post
    // When the value is a post but its id is no whole number (1.5, -5, "abc"): the id as it stands
    // in the text, so the post is named where it is left out.
    std::string unusableId;
};

// Reads value as a post and, when it is a photo post (the only posts generated from) and xml is
// not null, appends its <post ...>...</post> element to xml; false (nothing appended) when it is
// not a post (not an object with an id and a type, a post_url or a content).
bool ReadV2Post(simdjson::dom::element value, const V2PostContext& context, V2Post& post, std::string* xml);

// Appends text as XML character data (attribute: for a double-quoted attribute value): the
// markup characters escaped, the characters XML 1.0 cannot hold dropped.
void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute);

} // namespace ql
