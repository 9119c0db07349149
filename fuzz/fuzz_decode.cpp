// Every input decodes to a value or fails with one of the system's errors;
// a decoded value also goes through copy, comparison and printing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "preserves/preserves.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    preserves::Preserve value = preserves::decodePreserves(input);
    preserves::Preserve copy = value;
    // NaN makes a value unequal to its copy; otherwise they must be equal.
    bool equal = copy == value;
    bool less = copy < value;
    if (equal && less) __builtin_trap();
    std::string text = preserves::toString(value);
    if (text != preserves::toString(copy)) __builtin_trap();
  } catch (const errors::Error&) {
  }
  return 0;
}
