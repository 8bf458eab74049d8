#pragma once

#include <string_view>

namespace ql {

// True when the text contains, anywhere, a GUID written as 8-4-4-4-12 hexadecimal digits
// joined by hyphens, in either letter case. Braces and anything else around it do not matter.
bool HoldsGuid(std::string_view text);

} // namespace ql
