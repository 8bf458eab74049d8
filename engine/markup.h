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

// Text shown, pointing to url; an empty text shows the address itself. The text is markup of
// its own (an image, or text made with FormatText).
std::string FormatLink(const MarkupFormat& format, std::string_view url, std::string_view text);
// The picture at url; altText, as plain text, is what Markdown shows in its place (the other
// formats have no alt text).
std::string FormatImage(const MarkupFormat& format, std::string_view url, std::string_view altText = {});
// Plain text put into a post (a caption line, a number): copied as it is in the four markup
// formats, whose captions are HTML already, and escaped in Markdown so that it shows as
// written and never becomes markup.
std::string FormatText(const MarkupFormat& format, std::string_view text);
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
void AppendImage(const MarkupFormat& format, std::string& out, std::string_view url,
                 std::string_view altText = {});
void AppendText(const MarkupFormat& format, std::string& out, std::string_view text);
void AppendLineBreak(const MarkupFormat& format, std::string& out, std::string_view line);
// An address on its own, not as a link (the plain lists): the escaped address in the four
// markup formats; in Markdown an autolink, whose content every Markdown takes literally (no
// emphasis, no escapes), so the address can only ever link to itself.
void AppendBareAddress(const MarkupFormat& format, std::string& out, std::string_view url);

// An address made safe for the format: it cannot leave its attribute or tag.
// HTML formats write " < > as entities; BB code writes [ ] as %5B %5D; Markdown as
// AppendMarkdownAddress.
std::string EscapeAddress(const MarkupFormat& format, std::string_view url);
void AppendEscapedAddress(const MarkupFormat& format, std::string& out, std::string_view url);

// Markdown's two escapes.
// Text: the characters that start or close Markdown's inline markup (and those of its common
// extensions: tables, strikethrough, maths) backslash-escaped, and those that start a block
// where the text starts a line; a character reference (&amp;, &#8217;) is kept, since it shows
// as its character and never as markup; a line end becomes a space.
void AppendMarkdownText(std::string& out, std::string_view text);
// A link destination: space, control characters, ( ) < > [ ] \ " and ` percent-encoded, so the
// address cannot end its destination or start other markup, and an & that would start a
// character reference written as &amp; (Markdown reads references in destinations too).
void AppendMarkdownAddress(std::string& out, std::string_view url);

} // namespace ql
