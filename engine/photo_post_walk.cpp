#include "photo_post_walk.h"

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

} // namespace ql
