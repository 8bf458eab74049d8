#pragma once

#include "engine/templates/post_template.h"
#include "engine/templates/template_escaping.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ql {

// A post's values as its template's placeholders show them, before escaping.
struct TemplatePostValues {
    std::string_view postUrl;
    std::string_view postUrlWithSlug;
    std::string_view caption; // already plain text (CaptionAsText)
    std::string_view tags;    // already joined
    int32_t postNumber = 0;
};

// A picture's values.
struct TemplatePictureValues {
    std::array<std::string_view, 5> urls; // 75, 250, 500, 1280 and the largest
    int32_t pictureNumber = 0;
    int32_t pictureInPost = 0;
};

// Appends a part with its placeholders filled and escaped for the template's markup. A part
// takes only the values its place allows (the compiler made sure): picture may be null outside
// the @picture part, post outside the @post and @picture parts. At {pictures},
// writePictures(out) writes the post's pictures.
template <typename WritePictures>
void AppendTemplatePart(const CompiledTemplate& compiled, const TemplatePart& part, std::string& out,
                        const TemplatePostValues* post, const TemplatePictureValues* picture,
                        WritePictures&& writePictures) {
    const TemplateMarkup markup = compiled.markup;
    for (const TemplatePiece& piece : part.pieces) {
        switch (piece.placeholder) {
        case Placeholder::Literal:
            out += piece.text;
            break;
        case Placeholder::Url75:
        case Placeholder::Url250:
        case Placeholder::Url500:
        case Placeholder::Url1280:
        case Placeholder::UrlLargest:
            AppendTemplateAddress(markup, out,
                                  picture->urls[static_cast<size_t>(piece.placeholder) -
                                                static_cast<size_t>(Placeholder::Url75)]);
            break;
        case Placeholder::PictureNumber:
            out += std::to_string(picture->pictureNumber);
            break;
        case Placeholder::PictureInPost:
            out += std::to_string(picture->pictureInPost);
            break;
        case Placeholder::PostUrl:
            AppendTemplateAddress(markup, out, post->postUrl);
            break;
        case Placeholder::PostUrlWithSlug:
            AppendTemplateAddress(markup, out, post->postUrlWithSlug);
            break;
        case Placeholder::Caption:
            AppendTemplateText(markup, out, post->caption);
            break;
        case Placeholder::Tags:
            AppendTemplateText(markup, out, post->tags);
            break;
        case Placeholder::PostNumber:
            out += std::to_string(post->postNumber);
            break;
        case Placeholder::Pictures:
            writePictures(out);
            break;
        }
    }
}

// A part that takes no values (@before, @between, @after).
inline void AppendTemplateText(const TemplatePart& part, std::string& out) {
    for (const TemplatePiece& piece : part.pieces)
        out += piece.text;
}

} // namespace ql
