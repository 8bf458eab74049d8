#pragma once

#include "progress.h"
#include "queries.h"
#include "search.h"
#include "status_sink.h"

#include <messages/messages.h>
#include <xml/xml_document.h>

#include <cstdint>
#include <string>

namespace ql {

// The walk every generator shares: load the file, take its photo posts, visit them from the
// last in the file to the first with progress, cancel and the search filter.
class PhotoPostWalk {
public:
    PhotoPostWalk(const std::string& xmlFileName, const std::string& searchFor, StatusSink* sink,
                  int32_t& itemCount)
        : xmlFileName_(xmlFileName), searchFor_(searchFor), sink_(sink), itemCount_(itemCount) {}

    // Calls postWork(post) for every matching photo post. False after a parse failure (its
    // message shown) or a cancel; the caller then leaves its PostText alone.
    template <typename PostWork>
    bool Run(PostWork&& postWork) {
        if (!Load())
            return false;
        bool result = true;
        for (int32_t i = posts_.Length() - 1; i >= 0; --i) {
            XmlNode post = posts_.Item(i);
            if (!ReportParsingProgress(i, posts_, sink_, result))
                return false;
            if (!PostMatchesSearch(document_, post, searchFor_, itemCount_))
                continue;
            postWork(post);
        }
        return result;
    }

    // Calls pictureWork(post, photo) for every picture of every matching photo post: a
    // photoset's photos in file order, or the post itself as its single picture.
    template <typename PictureWork>
    bool RunOverPictures(PictureWork&& pictureWork) {
        return Run([&](const XmlNode& post) {
            const XmlNodeList& photos = Pictures(post);
            for (int32_t j = 0; j < photos.Length(); ++j)
                pictureWork(post, photos.Item(j));
        });
    }

    // The pictures of a post: its photoset's photos in file order, or the post itself.
    const XmlNodeList& Pictures(const XmlNode& post);

    // Reserves room for a generated text in one piece. A post is usually well under a
    // quarter of its input's size; the reservation costs only address space (pages that are
    // never written take no memory) and spares a large text the copies of repeated growth.
    void ReserveOutput(std::string& text) const;

    // The text of the first node the query selects from context ("" when none).
    std::string Text(const XmlNode& context, const XmlQuery& query) const {
        return XmlDocument::NodeText(context.SelectSingleNode(query));
    }
    // The same without a copy where possible; valid until the next TextView.
    std::string_view TextView(const XmlNode& context, const XmlQuery& query) {
        return XmlDocument::NodeTextView(context.SelectSingleNode(query), scratch_);
    }

    const XmlDocument& Document() const { return document_; }

private:
    bool Load();

    const std::string& xmlFileName_;
    const std::string& searchFor_;
    StatusSink* sink_;
    int32_t& itemCount_;
    XmlDocument document_;
    XmlNodeList posts_;
    XmlNodeList pictures_;
    std::string scratch_;
};

} // namespace ql
