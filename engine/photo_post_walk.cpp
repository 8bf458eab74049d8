#include "photo_post_walk.h"

#include <filesystem>

namespace ql {

bool PhotoPostWalk::Load() {
    if (!document_.Load(xmlFileName_, false)) {
        ShowMessage("Can't parse XML.\r\n\r\n" + document_.ParseError().Reason, MessageStyle::CriticalOk);
        return false;
    }
    PhotoPostsQuery().SelectAll(document_.DocumentElement().Raw(), posts_.Raw());
    return true;
}

const XmlNodeList& PhotoPostWalk::Pictures(const XmlNode& post) {
    PhotosetPhotosQuery().SelectAll(post.Raw(), pictures_.Raw());
    if (pictures_.Length() == 0)
        SelfQuery().SelectAll(post.Raw(), pictures_.Raw());
    return pictures_;
}

void PhotoPostWalk::ReserveOutput(std::string& text) const {
    std::error_code ec;
    std::uintmax_t inputSize = std::filesystem::file_size(xmlFileName_, ec);
    if (!ec)
        text.reserve(static_cast<size_t>(inputSize / 4));
}

} // namespace ql
