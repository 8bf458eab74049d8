#pragma once

#include <string>
#include <utility>
#include <variant>

namespace ql {

// Why something failed, in words a user understands.
struct Error {
    std::string text;
};

// Success, or the error that kept it from happening; returned by value.
class [[nodiscard]] Status {
  public:
    Status() = default; // success
    Status(Error error) : failed_(true), errorText_(std::move(error.text)) {}

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    // "" after success.
    const std::string& ErrorText() const { return errorText_; }

  private:
    bool failed_ = false;
    std::string errorText_;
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

    // "" after success.
    const std::string& ErrorText() const {
        static const std::string none;
        return Ok() ? none : std::get<1>(state_).text;
    }
    // The failure as a Status, to pass on.
    Status AsStatus() const { return Ok() ? Status() : Status(std::get<1>(state_)); }

  private:
    std::variant<T, Error> state_;
};

} // namespace ql
