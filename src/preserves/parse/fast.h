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

// Thrown where the fast reader hands over in the middle of a text.
struct FastHandover {};

// Rules of the value grammar for grammars that embed values.
enum class FastRule {
  value,          // Value, its leading Whitespace included
  symbol,         // Symbol
  nonSymbolAtom,  // Boolean / Float / Double / SignedInteger / String / ByteString
  literalAtom,    // Boolean / Float / Double / SignedInteger / String / "=" Symbol
};

// Reads `rule` at `pos` of `text`: true with its value pushed on `stack`
// and pos past its text; false, changing neither, exactly where the rule
// does not match there. Raises FastHandover past the nesting depth, and a
// conversion's failure as the reader's action would.
bool readRuleFast(FastRule rule, std::string_view text, size_t& pos, ParseStack& stack);

}  // namespace preserves
