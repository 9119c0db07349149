// The value actions of the text grammar, on a ParseStack.
#pragma once

#include "peg/peg.h"

namespace preserves {

// Binds the fifteen value actions and the annotation step to `g`.
void bindValueActions(peg::Grammar& g);

}  // namespace preserves
