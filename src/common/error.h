#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tapirex::common {

// A failure the user caused (a file that cannot be read, a folder that cannot be written).
// The message is complete: it names the file and the reason, ready to be shown as it is.
struct Error {
  std::string Message;
};

// Either a value or an Error; the core returns these instead of printing or throwing.
template <typename T>
class Result {
 public:
  Result(T value) : content_(std::move(value)) {}
  Result(Error error) : content_(std::move(error)) {}

  bool Ok() const { return std::holds_alternative<T>(content_); }
  explicit operator bool() const { return Ok(); }

  T& Value() { return std::get<T>(content_); }
  const T& Value() const { return std::get<T>(content_); }
  const Error& Failure() const { return std::get<Error>(content_); }

 private:
  std::variant<T, Error> content_;
};

// Result of an operation that yields nothing but may fail.
struct Done {};
using Status = Result<Done>;

}  // namespace tapirex::common
