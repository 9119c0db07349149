// Has the Nim compiler's own renderer print syntax trees, for comparison with
// renderTree. Link the `tarnwick_nim_check` library; usable from any test:
//
//   std::vector<std::string> real = tarnwick::nimcheck::nimRender({tree1, tree2});
//   EXPECT_EQ(tarnwick::nimcheck::forRepr(tree1), real[0]);
//
// The trees are rebuilt by a macro at compile time, so every call runs the
// compiler: hand all trees to one call. `processes` splits them into that
// many batches checked side by side.
#pragma once

#include <string>
#include <vector>

#include "tarnwick/nim/nimast.h"

namespace tarnwick::nimcheck {

// Whether the `nim` binary can be run.
bool nimAvailable();

// `repr` of each tree rebuilt as a NimNode tree, in order. Throws
// std::runtime_error when the compiler fails or prints too few trees.
std::vector<std::string> nimRender(const std::vector<PNode>& trees, size_t processes = 1);

// renderTree with the two texts in which the compiler binary's `repr` differs
// from generated modules (shortest floats, \r for byte 13).
std::string forRepr(const PNode& tree);

}  // namespace tarnwick::nimcheck
