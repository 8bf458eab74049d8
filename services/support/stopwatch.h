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
    // The argument selects the form; 0 is the only one there is.
    std::string ElapsedText(int form = 0) const;
    std::chrono::nanoseconds Elapsed() const { return elapsed_; }

  private:
    std::chrono::steady_clock::time_point started_{};
    std::chrono::nanoseconds elapsed_{0};
};

} // namespace ql
