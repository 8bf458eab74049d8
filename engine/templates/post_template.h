#pragma once

#include "services/support/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// The markup a template declares; its placeholder values are escaped for it.
enum class TemplateMarkup { Html, BBCode, Markdown, Plain };

// What a placeholder of a template stands for. Literal marks a piece of the template's own text.
enum class Placeholder : uint8_t {
    Literal,
    // A picture's values: only in the @picture part.
    Url75,
    Url250,
    Url500,
    Url1280,
    UrlLargest,
    PictureNumber, // over the whole generated post, from 1
    PictureInPost, // within its photo post, from 1
    // A post's values: in the @post and @picture parts.
    PostUrl,         // the post's page without its slug
    PostUrlWithSlug, // the post's page with its slug
    Caption,         // the caption as one line of plain text
    Tags,            // the tags, joined by ", "
    PostNumber,      // among the posts written, from 1
    // Where the post's pictures go: only in the @post part.
    Pictures,
};

struct TemplatePiece {
    Placeholder placeholder = Placeholder::Literal;
    std::string text; // the literal text, line ends already CR LF; empty for a placeholder
};

// One part of a template: its pieces in order.
struct TemplatePart {
    std::vector<TemplatePiece> pieces;

    bool Uses(Placeholder placeholder) const {
        for (const TemplatePiece& piece : pieces)
            if (piece.placeholder == placeholder)
                return true;
        return false;
    }
};

// A template ready to generate with: checked, its placeholders resolved, its line ends CR LF.
struct CompiledTemplate {
    TemplateMarkup markup = TemplateMarkup::Plain;
    bool keepEnds = false; // @ends keep: the posts' text is not trimmed of CR and LF at its ends
    TemplatePart before;
    TemplatePart post; // "{pictures}" when the template has no @post part
    TemplatePart picture;
    TemplatePart between;
    TemplatePart after;

    // Whether a number runs on from one post to the next: the posts are then written in one run.
    bool NumbersRunAcrossPosts() const {
        return post.Uses(Placeholder::PostNumber) || picture.Uses(Placeholder::PostNumber) ||
               picture.Uses(Placeholder::PictureNumber);
    }
};

// The largest template file read, in bytes: a template is a few lines.
inline constexpr size_t kTemplateMaxBytes = 64 * 1024;

// Compiles a template's text (UTF-8; a byte-order mark at its start is skipped). A template that
// cannot be used gives the first fault, with its line and column (in characters, from 1) and a
// reason of services/messages/template_messages.h.
Result<CompiledTemplate> CompileTemplate(std::string_view text);

} // namespace ql
