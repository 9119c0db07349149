// The deepest values the decoder accepts, through every operation that
// descends once per level: none may run out of stack.
#include <gtest/gtest.h>

#include <string>

#include "preserves/preserves.h"

namespace preserves {
namespace {

// The units are tag bytes written as string literals. A zero byte would end such a literal early
// when it becomes a string_view, so a unit must not contain one.
std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += unit;
  return out;
}

struct Shape {
  const char* name;
  // Binary input nesting `levels` compounds.
  std::string (*input)(int levels);
};

// Each entry nests through another position, since each may be a separate recursive path. For n =
// 3 the dictionary keys read B7 B7 B7 84 91 84 91 84, printed {{{}: 1}: 1}: the innermost
// dictionary is empty, so only n - 1 values follow. The values entry gives {1: {1: {}}}.
const Shape shapes[] = {
    {"sequences", [](int n) { return repeat("\xB5", n) + repeat("\x84", n); }},
    {"sets", [](int n) { return repeat("\xB6", n) + repeat("\x84", n); }},
    {"record labels", [](int n) { return repeat("\xB4", n) + "\x80" + repeat("\x84", n); }},
    {"record fields", [](int n) { return repeat("\xB4\x80", n) + repeat("\x84", n); }},
    {"dictionary keys",
     [](int n) { return repeat("\xB7", n) + "\x84" + repeat("\x91\x84", n - 1); }},
    {"dictionary values",
     [](int n) { return repeat("\xB7\x91", n - 1) + "\xB7\x84" + repeat("\x84", n - 1); }},
    {"embedded sequences", [](int n) { return repeat("\x86\xB5", n) + repeat("\x84", n); }},
};

TEST(Deep, DeepestAcceptedValueSurvivesEveryRecursiveOperation) {
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::string printed;
    {
      // The inner scope makes the destructors run while the trace still names the shape. Only the
      // printed text outlives it.
      Preserve value = decodePreserves(shape.input(kMaxDecodeDepth));
      Preserve copy = value;
      EXPECT_TRUE(copy == value);
      EXPECT_FALSE(copy < value);
      EXPECT_FALSE(value < copy);
      Preserve moved = std::move(copy);
      printed = toString(moved);
      Preserve assigned;
      assigned = value;
      EXPECT_EQ(toString(assigned), printed);
      // All four destroyed here, each a full descent.
    }
    // A level prints at least an opening and a closing bracket, so text no longer than the depth
    // would mean that levels were lost.
    EXPECT_GT(printed.size(), static_cast<size_t>(kMaxDecodeDepth));
  }
}

// The two values agree on the outer levels and differ only at the bottom, so the comparison has to
// descend all the way. Which one sorts first is left open; exactly one must.
TEST(Deep, DeepestAcceptedValuesOrderAgainstShallowerOnes) {
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Preserve deep = decodePreserves(shape.input(kMaxDecodeDepth));
    Preserve shallower = decodePreserves(shape.input(kMaxDecodeDepth - 1));
    EXPECT_FALSE(deep == shallower);
    EXPECT_NE(deep < shallower, shallower < deep);
  }
}

// The inputs follow kMaxDecodeDepth while the expected text spells out 1000, so the two have to
// agree.
TEST(Deep, DecoderRefusesNestingBeyondTheBound) {
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    try {
      decodePreserves(shape.input(kMaxDecodeDepth + 1));
      ADD_FAILURE() << "no ValueError";
    } catch (const errors::ValueError& e) {
      EXPECT_EQ(e.message(), "Preserves stream nested deeper than 1000 levels");
    }
  }
}

// With three prefixes at each of the permitted levels, the input would be refused if prefixes
// counted as nesting.
TEST(Deep, BoundCountsCompoundsNotEmbeddedPrefixes) {
  std::string input = repeat("\x86\x86\x86\xB5", kMaxDecodeDepth) + repeat("\x84", kMaxDecodeDepth);
  EXPECT_TRUE(decodePreserves(input).embedded);
}

}  // namespace
}  // namespace preserves
