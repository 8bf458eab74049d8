#pragma once

#include <cstdint>
#include <string>

namespace ql {

// Where the search text is looked for.
namespace search_where {
inline constexpr int32_t Caption = 0;
inline constexpr int32_t Tags = 1;
inline constexpr int32_t CaptionAndTags = 2;
} // namespace search_where

// The markup every piece of a post is written in.
namespace post_format {
inline constexpr int32_t BBCode = 0;
inline constexpr int32_t HtmlMarkup = 1;
inline constexpr int32_t XhtmlMarkup = 2;
inline constexpr int32_t LiveJournal = 3;
} // namespace post_format

// How the two HTML formats end a line.
namespace line_breaks {
inline constexpr int32_t BR = 0;
inline constexpr int32_t P = 1;
inline constexpr int32_t DIV = 2;
} // namespace line_breaks

// Which post attribute links to a post.
namespace link_to_post_format {
inline constexpr int32_t WithSlug = 0;
inline constexpr int32_t NoSlug = 1;
} // namespace link_to_post_format

// What Copy puts on the clipboard.
namespace copy_post_as {
inline constexpr int32_t TextOnly = 0;
inline constexpr int32_t TextAndHtml = 1;
} // namespace copy_post_as

// The six generation settings. A generation works from its own copy (in its request), so a
// caller may change one for a single run, and change the stored ones meanwhile, without either
// reaching the other. Numbers start at 0 and the label empty until they are loaded.
struct GenerationSettings {
    int32_t SearchWhere = 0;
    int32_t PostFormat = 0;
    int32_t LineBreaks = 0;
    int32_t LinkToPostFormat = 0;
    int32_t CopyPostAs = 0;
    std::string DefaultMoreLabel;
};

} // namespace ql
