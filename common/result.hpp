#pragma once
// Result<T>: a value or a French error text, carried across module boundaries instead of
// exceptions. Result<void> carries only success or the error. A failure that comes from a
// system call also carries its errno value, so callers can word it themselves.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace ulvo {

struct Error {
  std::string message;
  int system_error = 0;  // the errno value behind the failure, 0 when none
};

inline Error fail(std::string message, int system_error = 0) { return Error{std::move(message), system_error}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  int system_error() const { return std::get<1>(v_).system_error; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_.message; }
  int system_error() const { return error_.system_error; }
  Error take_error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace ulvo
