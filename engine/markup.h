#pragma once

#include <string>
#include <string_view>

namespace ql {

// The markup pieces of a post, in the current post format (and, for line breaks, the current
// line-break setting). Generators build their texts from these alone.

// Text shown, pointing to url; an empty text shows the address itself.
std::string FormatLink(std::string_view url, std::string_view text);
// The picture at url.
std::string FormatImage(std::string_view url);
// A label of one NUL character stands for "omitted": the DefaultMoreLabel setting applies.
inline constexpr std::string_view kOmittedLabel{"\0", 1};
// Content wrapped in a cut ("more" section) titled label.
std::string FormatMoreCut(std::string_view label, std::string_view content);
// The same with the label omitted.
std::string FormatMoreCut(std::string_view content);
// One line of the post, ended by the format's line break.
std::string FormatLineBreak(std::string_view line);
// A block in a left-aligned division where the format needs one.
std::string FormatLeftAligned(std::string_view block);

// text = FormatMoreCut(text) with the label omitted, and text = FormatLeftAligned(text),
// without copying what may be a very large text.
void WrapInMoreCut(std::string& text);
void WrapLeftAligned(std::string& text);

// The same pieces appended to out, for generators that build large texts.
void AppendLink(std::string& out, std::string_view url, std::string_view text);
void AppendImage(std::string& out, std::string_view url);
void AppendLineBreak(std::string& out, std::string_view line);

// An address made safe for the current format: it cannot leave its attribute or tag.
// HTML formats write " < > as entities; BB code writes [ ] as %5B %5D.
std::string EscapeAddress(std::string_view url);
void AppendEscapedAddress(std::string& out, std::string_view url);

} // namespace ql
