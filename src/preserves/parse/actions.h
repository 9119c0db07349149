// The value actions of the text grammar, on a ParseStack.
#pragma once

#include <cstdint>

#include "peg/peg.h"
#include "preserves/parse/parse.h"

namespace preserves {

// Binds the fifteen value actions and the annotation step to `g`.
void bindValueActions(peg::Grammar& g);

// The compound actions' work, shared with the fast reader so that both build
// the very same values: each replaces the entries that begin after `start`
// (for a record, at it too) by one compound entry at `start`.
void finishRecord(ParseStack& stack, int64_t start);
void finishSequence(ParseStack& stack, int64_t start);
void finishSet(ParseStack& stack, int64_t start);
void finishDictionary(ParseStack& stack, int64_t start);

}  // namespace preserves
