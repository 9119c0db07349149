// Each tests/golden/NAME.prs is run through the real executable and must
// give NAME.nim byte for byte; each NAME.nim must also pass the Nim
// compiler's check against our stand-in preserves module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "run_tool.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = GOLDEN_DIR;

// Subdirectories such as stub drop out because only the .prs extension is accepted. Sorting gives
// the tests a fixed order, which directory iteration does not promise.
std::vector<std::string> goldenNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kGoldenDir)) {
    if (e.path().extension() == ".prs") names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, ModuleMatchesByteForByte) {
  const std::string name = GetParam();
  // A schema without its expected module is a failure, not a case to skip.
  ASSERT_TRUE(fs::exists(kGoldenDir / (name + ".nim"))) << "no expected module beside " << name;
  runtool::TempDir dir("golden");
  auto r = runtool::run(TARNWICK_EXE, dir.path(), {(kGoldenDir / (name + ".prs")).string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, name + ".nim\n");
  EXPECT_EQ(runtool::slurp(dir.path() / (name + ".nim")),
            runtool::slurp(kGoldenDir / (name + ".nim")));
}

// Checks the stored module and not a fresh one. Together with the byte comparison above, this
// covers what the executable writes. The copy and the compiler's cache live in a temporary
// directory, so the golden directory stays unchanged.
TEST_P(Golden, ModulePassesTheNimCompilersCheck) {
  if (!fs::exists(NIM_EXE)) GTEST_SKIP() << "no Nim compiler at " << NIM_EXE;
  const std::string name = GetParam();
  runtool::TempDir dir("golden_nim");
  fs::copy_file(kGoldenDir / (name + ".nim"), dir.path() / (name + ".nim"));
  auto r = runtool::run(NIM_EXE, dir.path(),
                        {"check", "--hints:off", "--nimcache:" + (dir.path() / "cache").string(),
                         "--path:" + (kGoldenDir / "stub").string(), name + ".nim"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// The schema's file name becomes part of the test name, where GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Goldens, Golden, ::testing::ValuesIn(goldenNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
