// Syntax trees for the check against the Nim compiler's renderer: modules of
// the shapes the generator builds, and seeded random trees of every kind.
#pragma once

#include <cstdint>
#include <vector>

#include "tarnwick/nim/nimast.h"

namespace tarnwick::trees {

// Hand-made modules: type sections with distinct, object, ref object and
// variant types, pure enumerations, procedures with generic parameters,
// if/elif chains with comments, case statements, long argument lists, long
// "and" chains and imports that wrap.
std::vector<PNode> handMadeModules();

// `count` random trees from `seed`, of bounded depth, whose comments sit only
// where the generator puts them.
std::vector<PNode> randomTrees(uint32_t seed, size_t count);

}  // namespace tarnwick::trees
