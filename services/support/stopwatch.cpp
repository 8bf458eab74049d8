#include "services/support/stopwatch.h"

#include <charconv>

namespace ql {

void Stopwatch::Start() {
    started_ = std::chrono::steady_clock::now();
    elapsed_ = std::chrono::nanoseconds(0);
}

void Stopwatch::Stop() {
    elapsed_ = std::chrono::steady_clock::now() - started_;
}

std::string Stopwatch::ElapsedText() const {
    const double seconds = std::chrono::duration<double>(elapsed_).count();
    char text[32];
    // The same text in every locale: the summary that shows it is also read in terminals and logs.
    const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3).ptr;
    return std::string(text, end) + " s";
}

} // namespace ql
