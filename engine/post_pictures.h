#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ql {

// One picture of a generated post, as the window's preview shows it, in the post's order.
struct PostPicture {
    uint32_t post = 0;        // the photo post's position among the backup's photo posts
    int32_t picture = 0;      // its place in its post, from 0
    std::string postId;       // the post's id ("" when the backup gives none)
    std::string postUrl;      // the post's page, as the settings link to it
    std::string thumbnailUrl; // the 250-pixel size, else the smallest the picture lists
    std::string pictureUrl;   // the 1280-pixel size
    std::string captionLine;  // the caption's first line, as plain text
    std::vector<std::string> tags;
};

// The most pictures a generation lists: the preview of a post of a whole blog shows its first
// ones, and the list of a million pictures would take hundreds of megabytes.
inline constexpr size_t kMostPicturesListed = 100000;

// What the user left out of the current generation: single pictures (post position, picture
// place) and whole posts (post position). Positions are those of PostPicture.
struct LeftOutPictures {
    std::set<std::pair<uint32_t, int32_t>> pictures;
    std::set<uint32_t> posts;

    bool Empty() const { return pictures.empty() && posts.empty(); }
    bool Contains(uint32_t post, int32_t picture) const {
        return posts.count(post) != 0 || pictures.count({post, picture}) != 0;
    }
};

} // namespace ql
