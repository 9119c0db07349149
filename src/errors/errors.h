// The failure kinds of the system. Each carries its exact message; the
// program's main prints it together with the kind's name.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace errors {

class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  // The kind's name as printed after the message, e.g. "ValueError".
  virtual const char* kind() const noexcept = 0;

 private:
  std::string message_;
};

#define TARNWICK_ERROR_KIND(Name)                            \
  class Name : public Error {                                \
   public:                                                   \
    using Error::Error;                                      \
    const char* kind() const noexcept override { return #Name; } \
  };

TARNWICK_ERROR_KIND(ValueError)
TARNWICK_ERROR_KIND(KeyError)
TARNWICK_ERROR_KIND(IOError)
TARNWICK_ERROR_KIND(OSError)
TARNWICK_ERROR_KIND(FieldDefect)
TARNWICK_ERROR_KIND(AssertionDefect)

#undef TARNWICK_ERROR_KIND

// The grammar engine's own failures (stack overflows, captures out of range).
class NPegException : public Error {
 public:
  explicit NPegException(std::string message, int64_t matchLen = 0, int64_t matchMax = 0)
      : Error(std::move(message)), matchLen(matchLen), matchMax(matchMax) {}
  const char* kind() const noexcept override { return "NPegException"; }
  int64_t matchLen;
  int64_t matchMax;
};

}  // namespace errors
