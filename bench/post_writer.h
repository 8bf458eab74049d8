#pragma once

#include "bench/rng.h"
#include "bench/xml_out.h"

#include <cstdint>
#include <string>

namespace qlbench {

// Writes the posts of one synthetic blog, newest first as the read API lists them: mostly photo
// posts (a third of them photosets of 2-10 pictures), the other post types mixed in.
class PostWriter {
  public:
    PostWriter(Rng& rng, XmlOut& out, std::string blogName);
    void WritePost();

  private:
    enum class Kind { Photo, Regular, Link, Quote, Video, Audio, Conversation, Answer };
    Kind PickKind();
    void WriteOpenTag(const char* type, uint32_t width, uint32_t height);
    void WriteTags();
    void WritePhotoPost();
    void WritePictureUrls(uint32_t offset);
    void WriteOtherPost(Kind kind);
    std::string MediaUrl(uint32_t offset, uint32_t width);
    std::string Sentence(uint32_t minWords, uint32_t maxWords);

    Rng& rng_;
    XmlOut& out_;
    std::string blogName_;
    std::string blogUrl_;
    uint64_t postId_;
    int64_t timestamp_;
    std::string pictureKey_; // the name part shared by one picture's sizes
    bool newUrlStyle_ = false;
};

} // namespace qlbench
