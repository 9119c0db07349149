#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "peg/peg.h"
#include "preserves/parse/fast.h"
#include "preserves/schemas/fast.h"
#include "read_helpers.h"

namespace preserves::schemas {
namespace {

using namespace testing;

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

size_t depthOf(const SchemaNode& n) {
  size_t depth = 0;
  for (const SchemaNode* cur = &n; (*cur)->kind() == snkVariableTuple || (*cur)->kind() == snkRecord;
       cur = &(*cur)->nodes()[0]) {
    ++depth;
  }
  return depth;
}

// Each level would be read twice over (as a tuple, then as a variable
// tuple) if their common beginning were not shared: 2^60 readings.
TEST(Scale, NestedVariableTuplesCostLinearWork) {
  const size_t depth = 60;
  std::string pattern = repeat("[", depth) + "a" + repeat(" b ...]", depth);
  Schema s = parsePreservesSchema("version 1 . X = " + pattern + " .", kPath);
  const SchemaNode& x = s->definitions.at("X");
  EXPECT_EQ(depthOf(x), depth);
  EXPECT_EQ(x->nodes()[1]->kind(), snkRef);
  // The same nesting refused at its end is refused as fast.
  EXPECT_EQ(readX(repeat("[", depth) + "a" + repeat(" b ...]", depth - 1)), "refused");
}

// A "<<rec>" record that fails is not read again in the label form.
TEST(Scale, NestedRecRecordsCostLinearWork) {
  const size_t depth = 60;
  EXPECT_EQ(readX(repeat("<<rec> ", depth) + "x"), "refused");
  Schema s = parsePreservesSchema(
      "version 1 . X = " + repeat("<<rec> ", depth) + "x" + repeat(">", depth) + " .", kPath);
  EXPECT_EQ(depthOf(s->definitions.at("X")), depth);
}

TEST(Scale, WideRecordOfManyFields) {
  const size_t fields = 100000;
  Schema s = parsePreservesSchema("version 1 . X = <r" + repeat(" @f int", fields) + "> .", kPath);
  EXPECT_EQ(s->definitions.at("X")->nodes().size(), fields + 1);
}

TEST(Scale, ManyDefinitions) {
  std::string text = "version 1 .\n";
  for (int i = 0; i < 10000; ++i) text += "D" + std::to_string(i) + " = <d @a int @b [string ...]> .\n";
  Schema s = parsePreservesSchema(text, kPath);
  EXPECT_EQ(s->definitions.size(), 10000u);
}

TEST(Scale, NestingBeyondTheEngineStacksIsAnEngineFailure) {
  const char* returnOverflow = "NPegException: return stack overflow, depth>1024";
  const char* backtraceOverflow = "NPegException: backtrace stack overflow, depth>1024";
  for (const std::string& pattern :
       {repeat("#!", 5000) + "int", repeat("[", 5000), repeat("<r ", 5000),
        repeat("{a: ", 2000), repeat("#{", 5000), repeat("<<lit> [", 3000)}) {
    SCOPED_TRACE(pattern.substr(0, 12));
    std::string got = readX(pattern);
    EXPECT_TRUE(got == returnOverflow || got == backtraceOverflow) << got;
  }
}

TEST(Scale, LiteralNestedTooDeeplyForTheTextReaderFailsOnItsSecondReading) {
  // Records nested as labels take fewer stack entries in the schema grammar
  // than in the text reader, which stops at 340 levels.
  auto lit = [](size_t levels) {
    return "<<lit>" + repeat("<", levels) + "1" + repeat(">", levels) + ">";
  };
  EXPECT_EQ(readX(lit(340)), "NPegException: return stack overflow, depth>1024");
  EXPECT_EQ(readX(lit(339)).substr(0, 8), "Lit(<<<<");
}

TEST(Scale, BinaryLiteralObeysTheDecoderDepthBound) {
  // Sequences nested in the binary syntax, read from "#=" inside a literal.
  auto nested = [](size_t levels) {
    return "<<lit> #=#x\"" + repeat("b5", levels) + repeat("84", levels) + "\">";
  };
  std::string within = readX(nested(kMaxDecodeDepth));
  EXPECT_EQ(within.substr(0, 8), "Lit([[[[") << within.substr(0, 60);
  std::string beyond = readX(nested(kMaxDecodeDepth + 1));
  EXPECT_EQ(beyond.rfind("ValueError: ", 0), 0u) << beyond.substr(0, 60);
  EXPECT_EQ(readX(nested(100000)), beyond);
}

}  // namespace
}  // namespace preserves::schemas

namespace preserves::schemas {
namespace {

std::string fullOutcome(peg::EngineMode mode, const std::string& text) {
  peg::EngineModeScope scope(mode);
  try {
    Schema s = parsePreservesSchema(text, kPath);
    std::string out;
    for (const auto& [name, node] : s->definitions) out += name + "=" + toString(node) + ";";
    return out;
  } catch (const errors::Error& e) {
    return std::string(e.kind()) + ": " + e.message();
  }
}

// Both ways of matching stop at the same nesting depth, with the same
// message, and read every shallower nesting alike.
TEST(Scale, EngineModesReachTheStackLimitsAtTheSameDepths) {
  // A literal as deep as the text reader's fast path goes, at the bottom.
  const std::string deepLiteral = "<<lit> " + repeat("[", kFastMaxDepth - 1) + "1" + repeat("]", kFastMaxDepth - 1) + ">";
  const struct {
    std::string open;
    std::string inner;
    std::string close;
  } cases[] = {
      {"[", "a", " b ...]"}, {"<r ", "int", ">"},        {"#!", "int", ""},
      {"{a: ", "int", "}"},  {"#{", "int", "}"},         {"<<lit> [", "1", "]>"},
      {"[", "int", " ...]"}, {"<<rec> ", "x", ">"},      {"#!", deepLiteral, ""},
      {"<r ", deepLiteral, ">"},
  };
  auto text = [](const auto& c, int depth) {
    return "version 1 . X = " + repeat(c.open, depth) + c.inner + repeat(c.close, depth) + " .";
  };
  auto overflows = [](const std::string& out) { return out.rfind("NPegException", 0) == 0; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open);
    int lo = 1, hi = 2048;  // the plain way reads lo levels and overflows at hi
    ASSERT_FALSE(overflows(fullOutcome(peg::EngineMode::plain, text(c, lo))));
    ASSERT_TRUE(overflows(fullOutcome(peg::EngineMode::plain, text(c, hi))));
    while (hi - lo > 1) {
      int mid = (lo + hi) / 2;
      (overflows(fullOutcome(peg::EngineMode::plain, text(c, mid))) ? hi : lo) = mid;
    }
    // Around the fast reader's bound too, where it hands over.
    const int fastBound = kFastMaxPatternDepth;
    for (int depth : {1, 2, fastBound / 2 - 1, fastBound / 2, fastBound - 1, fastBound, lo / 2, lo - 1, lo, hi,
                      hi + 1}) {
      SCOPED_TRACE(depth);
      EXPECT_EQ(fullOutcome(peg::EngineMode::fast, text(c, depth)),
                fullOutcome(peg::EngineMode::plain, text(c, depth)));
    }
  }
}

}  // namespace
}  // namespace preserves::schemas
