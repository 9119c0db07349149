// Our renderer against the Nim compiler's own, on whole modules of the
// generator's shapes and on random trees of every node kind.
#include <gtest/gtest.h>

#include <array>

#include "nim_check.h"
#include "trees.h"

namespace tarnwick {
namespace {

void expectSameAsNim(const std::vector<PNode>& trees) {
  if (!nimcheck::nimAvailable()) GTEST_SKIP() << "nim is not installed";
  std::vector<std::string> real = nimcheck::nimRender(trees, 6);
  ASSERT_EQ(real.size(), trees.size());
  int failures = 0;
  for (size_t i = 0; i < trees.size() && failures < 5; ++i) {
    std::string ours = nimcheck::forRepr(trees[i]);
    if (ours != real[i]) {
      ++failures;
      ADD_FAILURE() << "tree " << i << " differs\n--- ours ---\n" << ours << "\n--- nim ---\n"
                    << real[i] << "\n--- dump ---\n" << dumpTree(trees[i]).substr(0, 3000);
    }
  }
}

// Built once for both tests that use them.
const std::vector<PNode>& randomTrees() {
  static const std::vector<PNode> trees = trees::randomTrees(20261231, 3000);
  return trees;
}

TEST(RenderCheck, HandMadeModulesRenderAsNimDoes) { expectSameAsNim(trees::handMadeModules()); }

TEST(RenderCheck, RandomTreesCoverEveryNodeKind) {
  std::array<bool, nodeKindCount> seen{};
  std::vector<const TNode*> stack;
  for (const PNode& t : randomTrees()) stack.push_back(t.get());
  while (!stack.empty()) {
    const TNode* n = stack.back();
    stack.pop_back();
    seen[n->kind()] = true;
    if (hasSons(n->kind())) {
      for (const PNode& s : n->sons()) stack.push_back(s.get());
    }
  }
  for (size_t k = 0; k < nodeKindCount; ++k) EXPECT_TRUE(seen[k]) << kindName(TNodeKind(k));
}

TEST(RenderCheck, RandomTreesRenderAsNimDoes) { expectSameAsNim(randomTrees()); }

}  // namespace
}  // namespace tarnwick
