#include "photo_post_walk.h"

#include <filesystem>

namespace ql {
namespace {

// Reserves room for a generated text in one piece. A post is usually well under a quarter of
// its input's size; the reservation costs only address space (pages that are never written
// take no memory) and spares a large text the copies of repeated growth.
void ReserveOutput(const std::string& xmlFileName, std::string& text) {
    std::error_code ec;
    std::uintmax_t inputSize = std::filesystem::file_size(xmlFileName, ec);
    if (!ec)
        text.reserve(static_cast<size_t>(inputSize / 4));
}

} // namespace

PhotoPostWalk::PhotoPostWalk(const GenerationRequest& request, const GenerationWatch& watch,
                             GenerationResult& result)
    : request_(request), result_(result), markup_(MarkupFormatOf(request.settings)), progress_(watch),
      search_(request.searchFor, request.settings.SearchWhere) {}

bool PhotoPostWalk::Load(std::string& text) {
    XmlParseError error;
    if (request_.documents) {
        document_ = request_.documents->Load(request_.xmlFileName, error);
    } else {
        auto own = std::make_shared<XmlDocument>();
        if (own->Load(request_.xmlFileName, false))
            document_ = std::move(own);
        else
            error = own->ParseError();
    }
    if (!document_) {
        result_.status = GenerationStatus::Failed;
        result_.messages.push_back({"Can't parse XML.\r\n\r\n" + error.Reason, MessageStyle::CriticalOk, ""});
        return false;
    }
    PhotoPostsQuery().SelectAll(document_->DocumentElement().Raw(), posts_.Raw());
    ReserveOutput(request_.xmlFileName, text);
    return true;
}

const XmlNodeList& PhotoPostWalk::Pictures(const XmlNode& post) {
    PhotosetPhotosQuery().SelectAll(post.Raw(), pictures_.Raw());
    if (pictures_.Length() == 0)
        SelfQuery().SelectAll(post.Raw(), pictures_.Raw());
    return pictures_;
}

} // namespace ql
