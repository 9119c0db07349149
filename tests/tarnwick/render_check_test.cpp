// The module tree of every golden schema, printed by the Nim compiler's own
// renderer, must read as our renderer prints it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "nim_check.h"
#include "preserves/schemas/paths.h"
#include "tarnwick/tarnwick.h"

namespace {

namespace fs = std::filesystem;

TEST(RenderCheck, GoldenModulesRenderAsTheNimCompilerRendersThem) {
  if (!tarnwick::nimcheck::nimAvailable()) GTEST_SKIP() << "no Nim compiler";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(GOLDEN_DIR)) {
    if (e.path().extension() == ".prs") names.push_back(e.path().string());
  }
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  std::vector<tarnwick::PNode> trees;
  for (const std::string& path : names) {
    auto scm = preserves::schemas::parsePreservesSchema(preserves::schemas::readWholeFile(path), path);
    trees.push_back(tarnwick::buildModule(scm));
  }
  std::vector<std::string> real = tarnwick::nimcheck::nimRender(trees);
  ASSERT_EQ(real.size(), trees.size());
  for (size_t i = 0; i < trees.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(tarnwick::nimcheck::forRepr(trees[i]), real[i]);
  }
}

}  // namespace
