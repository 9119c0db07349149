// A hand-written reader of the text syntax for the texts it is sure of: it
// follows the text grammar's choices exactly and builds values with the same
// actions' work, but hands over (returns false) at the first thing that does
// not match, at any conversion failure and past a modest nesting depth, so
// that the grammar engine then gives the exact offsets, messages and stack
// failures.
#pragma once

#include <string_view>

#include "preserves/parse/parse.h"

namespace preserves {

// Nesting levels (compounds, embedded markers, annotations) the fast reader
// takes before handing over; far below the depth at which the grammar
// engine's stacks run out for any construct.
inline constexpr int kFastMaxDepth = 64;

// True with `stack` holding the one value read when the text reader would
// read `text` as that value without failing; false otherwise, with `stack`
// in no particular state.
bool readFast(std::string_view text, ParseStack& stack);

}  // namespace preserves
