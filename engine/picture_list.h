#pragma once

#include "engine/generation_settings.h"
#include "engine/post_pictures.h"

#include "services/xml/xml_node.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// Lists a walk's pictures for the window's preview: one entry per picture written, with what the
// preview shows of it and of its post. A post's own fields are read once for all its pictures.
class PictureLister {
  public:
    explicit PictureLister(const GenerationSettings& settings) : settings_(settings) {}

    // Adds picture place of the photo post at position post (its PhotoPosts() index).
    void Add(uint32_t post, const XmlNode& postNode, int32_t place, const XmlNode& photo,
             std::vector<PostPicture>& out);

  private:
    void ReadPost(uint32_t post, const XmlNode& postNode);

    const GenerationSettings& settings_;
    PostPicture current_; // the post's fields, copied into each of its pictures
    bool hasPost_ = false;
    XmlNodeList nodes_;
    std::string scratch_;
};

} // namespace ql
