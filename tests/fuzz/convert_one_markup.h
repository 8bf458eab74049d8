#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ql::fuzz {

// Turns the bytes into HTML as BB code and as Live Journal markup, and aborts (so the fuzzer or
// the test notices) when the HTML breaks the converters' promises: a tag other than the few they
// write, an attribute other than href, src and align, a link or picture whose address is not
// http or https, an attribute value that is not quoted and escaped, an '&' that starts no
// complete character reference, or an element left open or closed out of order.
void ConvertMarkupInput(const uint8_t* data, size_t size);

// The check alone, for one converter's HTML; false when it breaks a promise.
bool IsSafePreviewHtml(std::string_view html);

} // namespace ql::fuzz
