/*
 * Keeps the list of photo positions in step with the posts: photo flags 0, 1, 1 give positions 1
 * and 2.
 */
#include "services/backup/post_index.h"

#include <algorithm>

namespace ql {

void PostIndex::SetPosts(std::vector<PostRange> posts) {
    posts_ = std::move(posts);
    photos_.clear();
    photos_.reserve(static_cast<size_t>(
        std::count_if(posts_.begin(), posts_.end(), [](const PostRange& post) { return post.photo; })));
    for (size_t k = 0; k < posts_.size(); ++k)
        if (posts_[k].photo)
            photos_.push_back(static_cast<uint32_t>(k));
}

} // namespace ql
