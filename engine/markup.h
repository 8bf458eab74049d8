#pragma once

#include "engine/generation_settings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ql {

// What the markup pieces are written in: the post format, the line-break setting of the two
// HTML formats, and the label of a cut whose own label is omitted. It refers to its
// settings' label, so it lives no longer than they do.
struct MarkupFormat {
    int32_t postFormat = post_format::BBCode;
    int32_t lineBreaks = line_breaks::BR;
    std::string_view defaultMoreLabel;
};

inline MarkupFormat MarkupFormatOf(const GenerationSettings& settings) {
    return {settings.PostFormat, settings.LineBreaks, settings.DefaultMoreLabel};
}

// The markup pieces of a post. Generators build their texts from these alone.

// Text shown, pointing to url; an empty text shows the address itself.
std::string FormatLink(const MarkupFormat& format, std::string_view url, std::string_view text);
// The picture at url.
std::string FormatImage(const MarkupFormat& format, std::string_view url);
// A label of one NUL character stands for "omitted": the default MORE label applies.
inline constexpr std::string_view kOmittedLabel{"\0", 1};
// Content wrapped in a cut ("more" section) titled label.
std::string FormatMoreCut(const MarkupFormat& format, std::string_view label, std::string_view content);
// The same with the label omitted.
std::string FormatMoreCut(const MarkupFormat& format, std::string_view content);
// One line of the post, ended by the format's line break.
std::string FormatLineBreak(const MarkupFormat& format, std::string_view line);
// A block in a left-aligned division where the format needs one.
std::string FormatLeftAligned(const MarkupFormat& format, std::string_view block);

// text = FormatMoreCut(text) with the label omitted, and text = FormatLeftAligned(text),
// without copying what may be a very large text.
void WrapInMoreCut(const MarkupFormat& format, std::string& text);
void WrapLeftAligned(const MarkupFormat& format, std::string& text);

// The same pieces appended to out, for generators that build large texts.
void AppendLink(const MarkupFormat& format, std::string& out, std::string_view url, std::string_view text);
void AppendImage(const MarkupFormat& format, std::string& out, std::string_view url);
void AppendLineBreak(const MarkupFormat& format, std::string& out, std::string_view line);

// An address made safe for the format: it cannot leave its attribute or tag.
// HTML formats write " < > as entities; BB code writes [ ] as %5B %5D.
std::string EscapeAddress(const MarkupFormat& format, std::string_view url);
void AppendEscapedAddress(const MarkupFormat& format, std::string& out, std::string_view url);

} // namespace ql
