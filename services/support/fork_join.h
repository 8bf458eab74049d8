#pragma once

#include <exception>
#include <functional>
#include <system_error>
#include <thread>

namespace ql {

// Whether splitting work in two pays on this machine (two cores or more).
inline bool TwoCoresAvailable() {
    return std::thread::hardware_concurrency() >= 2;
}

// Runs side on a short-lived thread of its own while here runs on the calling thread, and
// returns when both have ended. The one way the plain C++ floors (reading, checking and
// generating over a big backup) use a second core. When no thread can be started, side runs
// after here on this thread. An exception thrown by side reaches the caller once both have
// ended; one thrown by here waits for side first, so nothing outlives the call.
inline void RunBesides(const std::function<void()>& side, const std::function<void()>& here) {
    std::exception_ptr sideError;
    std::thread helper;
    try {
        helper = std::thread([&] {
            // The thread's entry: side's failure is handed to the caller once both have ended.
            try {
                side();
            } catch (...) {
                sideError = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        here();
        side();
        return;
    }
    try {
        here();
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (sideError)
        std::rethrow_exception(sideError);
}

} // namespace ql
