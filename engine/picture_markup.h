#pragma once

#include "cvalue.h"
#include "markup.h"

#include <string>

namespace ql {

// A picture's image, wrapped in a link to its other address when the two differ.
inline std::string FormatLinkedImage(const CValue& value) {
    std::string item = FormatImage(value.IMGElement());
    return value.IsEqual() ? item : FormatLink(value.URLElement(), item);
}

} // namespace ql
