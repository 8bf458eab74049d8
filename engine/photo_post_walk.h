#pragma once

#include "generation_request.h"
#include "markup.h"
#include "progress.h"
#include "queries.h"
#include "search.h"

#include <support/text_ops.h>
#include <xml/xml_document.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ql {

// How a generated text ends: trimmed of CR and LF at both ends (most generators), or kept as
// written.
enum class TextEnds { Trimmed, Kept };

// A finished text that needs no frame around it.
struct NoWrapping {
    void operator()(std::string&) const {}
};

// The walk every generator shares, and the frame around it: load the file, take its photo
// posts, visit them from the last in the file to the first with progress, cancel and the
// search filter, append each post's markup to one text, and hand the finished text back.
// A generator is then only its work per post or picture and its wrapping.
class PhotoPostWalk {
  public:
    // The request's search text is taken as it is (GeneratePost has trimmed it). The outcome,
    // the text and the item count go to result.
    PhotoPostWalk(const GenerationRequest& request, const GenerationWatch& watch, GenerationResult& result);

    const GenerationRequest& Request() const { return request_; }
    const MarkupFormat& Markup() const { return markup_; }

    // work(text, post) for every matching photo post; when the walk ran to its end, the text
    // trimmed (unless ends is Kept), wrap(text), and the text becomes the post. After a parse
    // failure or a cancel the result says so and gets no text.
    template <typename PostWork, typename Wrap = NoWrapping>
    void WritePosts(PostWork&& work, Wrap&& wrap = Wrap{}, TextEnds ends = TextEnds::Trimmed) {
        std::string text;
        if (!Load(text))
            return;
        if (Run([&](const XmlNode& post) { work(text, post); }))
            Finish(text, wrap, ends);
    }

    // The same with work(text, post, picture) for every picture of every matching photo post:
    // a photoset's photos in file order, or the post itself as its single picture.
    template <typename PictureWork, typename Wrap = NoWrapping>
    void WritePictures(PictureWork&& work, Wrap&& wrap = Wrap{}, TextEnds ends = TextEnds::Trimmed) {
        WritePosts(
            [&](std::string& text, const XmlNode& post) {
                const XmlNodeList& pictures = Pictures(post);
                for (int32_t j = 0; j < pictures.Length(); ++j)
                    work(text, post, pictures.Item(j));
            },
            wrap, ends);
    }

    // The text of the first node the query selects from context ("" when none).
    std::string Text(const XmlNode& context, const XmlQuery& query) const {
        return XmlDocument::NodeText(context.SelectSingleNode(query));
    }
    // The same without a copy where possible; valid until the next TextView.
    std::string_view TextView(const XmlNode& context, const XmlQuery& query) {
        return XmlDocument::NodeTextView(context.SelectSingleNode(query), scratch_);
    }

  private:
    // Loads the file (or takes it parsed from the request's source) and selects its photo
    // posts, and reserves the text's room; false (the failure in the result) when the file
    // does not parse.
    bool Load(std::string& text);

    // Visits every matching photo post; false when the walk was cancelled.
    template <typename PostVisit> bool Run(PostVisit&& visit) {
        int32_t total = posts_.Length();
        for (int32_t i = total - 1; i >= 0; --i) {
            if (!progress_.ReportParsingProgress(i, total)) {
                result_.status = GenerationStatus::Cancelled;
                return false;
            }
            XmlNode post = posts_.Item(i);
            if (search_.PostMatchesSearch(post, result_.itemCount))
                visit(post);
        }
        return true;
    }

    template <typename Wrap> void Finish(std::string& text, Wrap& wrap, TextEnds ends) {
        if (ends == TextEnds::Trimmed)
            TrimCRLFInPlace(text);
        wrap(text);
        result_.postText = std::move(text);
        result_.status = GenerationStatus::Done;
    }

    // The pictures of a post: its photoset's photos in file order, or the post itself.
    const XmlNodeList& Pictures(const XmlNode& post);

    const GenerationRequest& request_;
    GenerationResult& result_;
    MarkupFormat markup_;
    ProgressReporter progress_;
    SearchFilter search_;
    std::shared_ptr<const XmlDocument> document_;
    XmlNodeList posts_;
    XmlNodeList pictures_;
    std::string scratch_;
};

// Runs generator(walk) over the request's file and gives the outcome.
template <typename Generator>
GenerationResult RunGenerator(const GenerationRequest& request, const GenerationWatch& watch,
                              Generator&& generator) {
    GenerationResult result;
    PhotoPostWalk walk(request, watch, result);
    generator(walk);
    return result;
}

} // namespace ql
