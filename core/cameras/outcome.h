#pragma once

#include <optional>
#include <string>
#include <utility>

// The camera code reports failures as plain texts that travel unchanged to the back end's entry
// point, where they become a status code. An Outcome is either a value or such a text.
namespace nativecore::cameras {

struct Failure {
    std::string text;
};

inline Failure fail(std::string text) {
    return Failure{std::move(text)};
}

template <typename T>
class Outcome {
  public:
    Outcome(T value) : value_(std::move(value)) {}
    Outcome(Failure failure) : error_(std::move(failure.text)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& operator*() const& { return *value_; }
    const T* operator->() const { return &*value_; }
    // The failure text; empty for a success.
    const std::string& error() const { return error_; }

  private:
    std::optional<T> value_;
    std::string error_;
};

// A success without a value.
struct Done {};

} // namespace nativecore::cameras
