#include "crop/guid_text.h"

namespace ql {
namespace {

// The shape of a GUID: 'x' for a hexadecimal digit, '-' for itself.
constexpr std::string_view kGuidShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";

constexpr bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool HasGuidAt(std::string_view text, size_t start) {
    for (size_t i = 0; i < kGuidShape.size(); ++i) {
        const char c = text[start + i];
        if (kGuidShape[i] == '-' ? c != '-' : !IsHexDigit(c))
            return false;
    }
    return true;
}

} // namespace

bool HoldsGuid(std::string_view text) {
    if (text.size() < kGuidShape.size())
        return false;
    // A hyphen must stand 8 characters in: look only where one does, which skips most places.
    const size_t last = text.size() - kGuidShape.size();
    for (size_t hyphen = text.find('-', 8); hyphen != std::string_view::npos && hyphen - 8 <= last;
         hyphen = text.find('-', hyphen + 1))
        if (HasGuidAt(text, hyphen - 8))
            return true;
    return false;
}

} // namespace ql
