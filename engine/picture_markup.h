#pragma once

#include "cvalue.h"
#include "markup.h"

#include <string>

namespace ql {

// A picture's image, wrapped in a link to its other address when the two differ.
inline void AppendLinkedImage(std::string& out, const CValue& value) {
    if (value.IsEqual()) {
        AppendImage(out, value.IMGElement());
        return;
    }
    thread_local std::string image; // reused: a walk shows many thousands of pictures
    image.clear();
    AppendImage(image, value.IMGElement());
    AppendLink(out, value.URLElement(), image);
}

// The linked image as a line of its own followed by an empty spacing line, as the vertical
// lists write every picture. scratch is reused between calls.
inline void AppendPictureLine(std::string& out, const CValue& value, std::string& scratch) {
    scratch.clear();
    AppendLinkedImage(scratch, value);
    AppendLineBreak(out, scratch);
    AppendLineBreak(out, "");
}

} // namespace ql
