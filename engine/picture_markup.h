#pragma once

#include "engine/cvalue.h"
#include "engine/markup.h"

#include <string>

namespace ql {

// Writes pictures as the galleries and lists show them, reusing its buffers: a walk shows
// many thousands of pictures.
class PictureMarkup {
  public:
    explicit PictureMarkup(const MarkupFormat& format) : format_(format) {}

    // A picture's image, wrapped in a link to its other address when the two differ.
    void AppendLinkedImage(std::string& out, const CValue& value) {
        if (value.IsEqual()) {
            AppendImage(format_, out, value.IMGElement(), value.AltText());
            return;
        }
        image_.clear();
        AppendImage(format_, image_, value.IMGElement(), value.AltText());
        AppendLink(format_, out, value.URLElement(), image_);
    }

    // The linked image as a line of its own followed by an empty spacing line, as the
    // vertical lists write every picture.
    void AppendPictureLine(std::string& out, const CValue& value) {
        line_.clear();
        AppendLinkedImage(line_, value);
        AppendLineBreak(format_, out, line_);
        AppendLineBreak(format_, out, "");
    }

  private:
    const MarkupFormat& format_;
    std::string image_;
    std::string line_;
};

} // namespace ql
