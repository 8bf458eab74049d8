#pragma once

#include <cstddef>
#include <cstdint>

namespace ql::fuzz {

// Compiles the bytes as a template file and, when they compile, writes two posts through it:
// once with ordinary values and once with values full of markup. Aborts (so the fuzzer or the
// test notices) when the compiler or the writing breaks a promise: a refusal without a reason or
// outside the text's lines and columns; a post that is not valid UTF-8 or holds a line end other
// than CR LF; or a value whose markup comes through its escaping (a < in HTML, a [ that could
// open a tag in BB code, a bracket or parenthesis in Markdown that the plain values do not give).
void CompileTemplateFromInput(const uint8_t* data, size_t size);

} // namespace ql::fuzz
