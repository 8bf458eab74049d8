#pragma once

#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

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

// Runs part(0) to part(parts - 1) at once: part 0 on the calling thread, each other on a
// short-lived thread of its own (on this thread after part 0 when no thread can be started), and
// returns when all have ended. For work that waits as well as computes (reading many small
// files), where more parts than cores keep the cores busy. The first exception thrown, in the
// parts' order, reaches the caller once all have ended.
inline void RunInParts(size_t parts, const std::function<void(size_t)>& part) {
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> helpers;
    std::vector<size_t> leftOver;
    for (size_t k = 1; k < parts; ++k) {
        try {
            helpers.emplace_back([&errors, &part, k] {
                // The thread's entry: its failure is handed to the caller once all have ended.
                try {
                    part(k);
                } catch (...) {
                    errors[k] = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            leftOver.push_back(k);
        }
    }
    try {
        part(0);
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (size_t k : leftOver) {
        try {
            part(k);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    }
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

} // namespace ql
