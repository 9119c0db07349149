// The reader of the Preserves text syntax.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "preserves/preserves.h"

namespace preserves {

// One value built by the reader's actions, with the offset at which the
// construct that produced it begins.
struct ValueEntry {
  Preserve value;
  int64_t pos = 0;
};

// The stack on which the actions build values bottom-up.
using ParseStack = std::vector<ValueEntry>;

// Removes the n topmost entries.
void shrink(ParseStack& stack, size_t n);

// Reads one value written in the text syntax. Text that does not match
// raises ValueError "failed to parse Preserves:\n" followed by the text from
// the furthest offset reached; the actions' own failures (integer range,
// base64, binary decoding) and the engine's stack overflows pass unchanged.
// An annotation is read and dropped: ‹@a 1› gives 1.
Preserve parsePreserves(std::string_view text);

}  // namespace preserves
