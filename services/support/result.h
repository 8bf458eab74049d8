#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace ql {

// Why something failed, in words a user understands, and where: the line and column of the fault
// in a text that has one. A cancelled step is an error too, one with nothing to tell.
struct Error {
    std::string text;
    int64_t line = 0;   // 1-based; 0 where the fault has no place in a text
    int64_t column = 0; // 1-based, in characters
    bool cancelled = false;

    static Error Cancelled() { return Error{{}, 0, 0, true}; }
};

// Success, or the error that kept it from happening; returned by value.
class [[nodiscard]] Status {
  public:
    Status() = default; // success
    Status(Error error) : failed_(true), error_(std::move(error)) {}

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    // Only after a failure (an empty error after success).
    const Error& GetError() const { return error_; }
    // "" after success.
    const std::string& ErrorText() const { return error_.text; }
    bool Cancelled() const { return failed_ && error_.cancelled; }

  private:
    bool failed_ = false;
    Error error_;
};

// A value, or the error that kept it from being made; returned by value.
template <typename T> class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool Ok() const { return state_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // Only after success.
    T& Value() & { return std::get<0>(state_); }
    const T& Value() const& { return std::get<0>(state_); }
    T&& Value() && { return std::get<0>(std::move(state_)); }

    // Only after a failure (an empty error after success).
    const Error& GetError() const {
        static const Error none;
        return Ok() ? none : std::get<1>(state_);
    }
    // "" after success.
    const std::string& ErrorText() const { return GetError().text; }
    bool Cancelled() const { return !Ok() && GetError().cancelled; }
    // The failure as a Status, to pass on.
    Status AsStatus() const { return Ok() ? Status() : Status(std::get<1>(state_)); }

  private:
    std::variant<T, Error> state_;
};

} // namespace ql
