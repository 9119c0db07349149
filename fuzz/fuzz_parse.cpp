// libFuzzer target for the text reader: every input must read as one value
// or end in one of the failures the reader is meant to raise (a text that does not
// match, an action's refusal, the binary decoder's, a stack overflow of the
// grammar engine). Anything else, an AssertionDefect included, escapes and
// counts as a crash. A value read is printed, and the same text read as the
// one element of a sequence must give that value again (nothing of an
// abandoned try or an annotation may leak into the enclosing compound).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/errors.h"
#include "preserves/parse/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    preserves::Preserve value = preserves::parsePreserves(text);
    std::string printed = preserves::toString(value);
    try {
      preserves::Preserve wrapped = preserves::parsePreserves("[" + std::string(text) + "]");
      const std::vector<preserves::Preserve>& elements = wrapped.asSequence();
      if (elements.size() != 1 || preserves::toString(elements[0]) != printed) __builtin_trap();
    } catch (const errors::NPegException&) {
      // The extra level can reach the stacks' limit; nothing else may fail.
    } catch (const errors::Error&) {
      __builtin_trap();
    }
  } catch (const errors::ValueError&) {
  } catch (const errors::NPegException&) {
  } catch (const errors::IOError&) {
    // "cannot read from stream": the bytes after "#=" end inside a value.
  }
  return 0;
}
