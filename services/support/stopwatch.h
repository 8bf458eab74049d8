#pragma once

#include <chrono>
#include <string>

namespace ql {

// Measures one phase of a run: the time between Start and Stop.
class Stopwatch {
  public:
    void Start();
    void Stop();
    // The measured time as a short display text, in seconds with milliseconds: "1.234 s".
    std::string ElapsedText() const;

  private:
    std::chrono::steady_clock::time_point started_{};
    std::chrono::nanoseconds elapsed_{0};
};

} // namespace ql
