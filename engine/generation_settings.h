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
inline constexpr int32_t Markdown = 4;
// The user's own template file (GenerationSettings::PostTemplateFile): it gives the layout and
// its markup, in place of the method's.
inline constexpr int32_t Template = 5;
} // namespace post_format

// Which size a method writes where it names its 1280-pixel picture.
namespace picture_size {
inline constexpr int32_t AsNamed = 0;
inline constexpr int32_t Largest = 1; // the widest size the post lists
} // namespace picture_size

// Whether a post is cut into parts that fit a forum, and by what limit (SplitLimit).
namespace split_post {
inline constexpr int32_t None = 0;
inline constexpr int32_t Pictures = 1;   // at most SplitLimit pictures a part
inline constexpr int32_t Characters = 2; // at most SplitLimit characters a part
} // namespace split_post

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

// The generation settings. A generation works from its own copy (in its request), so a
// caller may change one for a single run, and change the stored ones meanwhile, without either
// reaching the other. Numbers start at 0 and the label empty until they are loaded.
struct GenerationSettings {
    int32_t SearchWhere = 0;
    int32_t PostFormat = 0;
    int32_t LineBreaks = 0;
    int32_t LinkToPostFormat = 0;
    int32_t CopyPostAs = 0;
    std::string DefaultMoreLabel;
    int32_t PictureSize = picture_size::AsNamed;
    std::string PostTemplateFile; // used when PostFormat is post_format::Template
    int32_t SplitPost = split_post::None;
    int32_t SplitLimit = 10000;
};

} // namespace ql
