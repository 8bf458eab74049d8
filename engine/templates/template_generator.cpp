#include "engine/templates/template_generator.h"

#include "engine/caption_text.h"
#include "engine/largest_picture.h"
#include "engine/photo_post_walk.h"
#include "engine/queries.h"
#include "engine/templates/template_values.h"

#include "services/xml/backup_queries.h"
#include "services/xml/xml_text.h"

#include <array>

namespace ql {
namespace {

// Which values the template shows, so that a post reads only those.
struct UsedValues {
    bool caption = false;
    bool tags = false;
    std::array<bool, 5> urls{};

    explicit UsedValues(const CompiledTemplate& compiled) {
        for (const TemplatePart* part : {&compiled.post, &compiled.picture}) {
            caption = caption || part->Uses(Placeholder::Caption);
            tags = tags || part->Uses(Placeholder::Tags);
        }
        for (size_t k = 0; k < urls.size(); ++k)
            urls[k] =
                compiled.picture.Uses(static_cast<Placeholder>(static_cast<size_t>(Placeholder::Url75) + k));
    }
};

// Reads one walk's values from its posts and writes them through the template. Each half of a
// walk has its own: the numbers count within the half, which is the whole when they are used.
class TemplateWriter {
  public:
    TemplateWriter(PhotoPostWalk& walk, const CompiledTemplate& compiled)
        : walk_(walk), compiled_(compiled), used_(compiled) {}

    void WritePost(std::string& text, const XmlNode& post) {
        TemplatePostValues values;
        values.postUrl =
            NodeTextView(post.SelectSingleNode(PostLinkQuery(link_to_post_format::NoSlug)), postUrl_);
        values.postUrlWithSlug = NodeTextView(
            post.SelectSingleNode(PostLinkQuery(link_to_post_format::WithSlug)), postUrlWithSlug_);
        if (used_.caption) {
            caption_ = CaptionAsText(walk_.Text(post, CaptionQuery()));
            values.caption = caption_;
        }
        if (used_.tags) {
            ReadTags(post);
            values.tags = tags_;
        }
        values.postNumber = ++postNumber_;
        AppendTemplatePart(compiled_, compiled_.post, text, &values, nullptr,
                           [&](std::string& out) { WritePictures(out, post, values); });
    }

  private:
    void WritePictures(std::string& out, const XmlNode& post, const TemplatePostValues& postValues) {
        const XmlNodeList& pictures = walk_.Pictures(post);
        TemplatePictureValues values;
        uint32_t written = 0;
        for (int32_t j = 0; j < pictures.Length(); ++j) {
            if (walk_.LeavesOut(j))
                continue;
            const XmlNode picture = pictures.Item(j);
            if (written++ > 0)
                AppendTemplateText(compiled_.between, out);
            static constexpr std::array<int32_t, 4> kSizeCodes = {3, 2, 1, 0}; // 75, 250, 500, 1280
            for (size_t k = 0; k < kSizeCodes.size(); ++k)
                values.urls[k] = used_.urls[k]
                                     ? NodeTextView(picture.SelectSingleNode(PictureUrlQuery(kSizeCodes[k])),
                                                    urlScratch_[k])
                                     : std::string_view();
            values.urls[4] =
                used_.urls[4] ? NodeTextView(LargestPictureUrl(picture), urlScratch_[4]) : std::string_view();
            values.pictureNumber = ++pictureNumber_;
            values.pictureInPost = static_cast<int32_t>(written); // of those written
            AppendTemplatePart(compiled_, compiled_.picture, out, &postValues, &values, [](std::string&) {});
        }
        // A split by pictures counts the post's pictures, not the post.
        walk_.CountPicturesOfPost(written);
    }

    void ReadTags(const XmlNode& post) {
        tags_.clear();
        TagsQuery().SelectAll(post.Raw(), tagNodes_.Raw());
        for (int32_t k = 0; k < tagNodes_.Length(); ++k) {
            if (k > 0)
                tags_ += ", ";
            AppendNodeText(tagNodes_.Item(k), tags_);
        }
    }

    PhotoPostWalk& walk_;
    const CompiledTemplate& compiled_;
    UsedValues used_;
    int32_t postNumber_ = 0;
    int32_t pictureNumber_ = 0;
    std::string postUrl_;
    std::string postUrlWithSlug_;
    std::string caption_;
    std::string tags_;
    XmlNodeList tagNodes_;
    std::array<std::string, 5> urlScratch_;
};

} // namespace

void GenerateFromTemplate(PhotoPostWalk& walk, const CompiledTemplate& compiled) {
    if (compiled.NumbersRunAcrossPosts())
        walk.InOneRun();
    TemplateWriter writer(walk, compiled);
    walk.WritePosts([&](std::string& text, const XmlNode& post) { writer.WritePost(text, post); },
                    [&](std::string& text) {
                        std::string before;
                        AppendTemplateText(compiled.before, before);
                        text.insert(0, before);
                        AppendTemplateText(compiled.after, text);
                    },
                    compiled.keepEnds ? TextEnds::Kept : TextEnds::Trimmed);
}

} // namespace ql
