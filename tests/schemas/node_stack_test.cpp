/*
 * Exercises the parse state's stack of nodes, in which each entry carries the text position where
 * its match began. Positions rise from bottom to top, because a push first drops the entries at or
 * after its own start. Taking removes entries and returns their nodes, gathering returns the nodes
 * but leaves the emptied entries for the next push to drop, and popping checks the top's position
 * first.
 */
#include <gtest/gtest.h>

#include "builders.h"
#include "errors/errors.h"
#include "preserves/schemas/parse_state.h"

namespace preserves::schemas {
namespace {

using namespace testing;

// Every test starts with entries at 3, 7 and 12, each with a different atom so that mix-ups show.
struct NodeStack : ::testing::Test {
  ParseState p;
  SchemaNode at3 = atom(akInt), at7 = atom(akString), at12 = atom(akBool);
  void SetUp() override {
    pushStack(p, 3, at3);
    pushStack(p, 7, at7);
    pushStack(p, 12, at12);
  }
  std::vector<int64_t> positions() const {
    std::vector<int64_t> out;
    for (const auto& e : p.stack) out.push_back(e.pos);
    return out;
  }
};

TEST_F(NodeStack, TakeFromIncludesTheStartAndTakeAfterDoesNot) {
  auto from = takeNodesFrom(p, 7);
  EXPECT_EQ(from, (std::vector<SchemaNode>{at7, at12}));
  EXPECT_EQ(positions(), (std::vector<int64_t>{3}));
  // Only 3 is left here. Pushing at 3 again replaces that entry, so SetUp rebuilds all three
  // without duplicates.
  SetUp();
  p.stack.resize(1);
  pushStack(p, 7, at7);
  pushStack(p, 12, at12);
  auto after = takeNodesAfter(p, 7);
  EXPECT_EQ(after, (std::vector<SchemaNode>{at12}));
  EXPECT_EQ(positions(), (std::vector<int64_t>{3, 7}));
}

TEST_F(NodeStack, PushDropsEverythingAtOrAfterItsStart) {
  auto n = leaf(snkAny);
  pushStack(p, 7, n);
  EXPECT_EQ(positions(), (std::vector<int64_t>{3, 7}));
  EXPECT_EQ(p.stack.back().node, n);
  // Both remaining starts, 3 and 7, lie after 1, so the new entry ends up alone.
  pushStack(p, 1, n);
  EXPECT_EQ(positions(), (std::vector<int64_t>{1}));
}

TEST_F(NodeStack, TakesWithNothingQualifyingLeaveTheStack) {
  EXPECT_TRUE(takeNodesFrom(p, 13).empty());
  // 12 is the top's own position, and "after" is strict.
  EXPECT_TRUE(takeNodesAfter(p, 12).empty());
  EXPECT_EQ(positions(), (std::vector<int64_t>{3, 7, 12}));
}

TEST_F(NodeStack, GatherEmptiesEntriesAfterStartAndPushDropsThem) {
  auto nodes = gatherNodesAfter(p, 3);
  EXPECT_EQ(nodes, (std::vector<SchemaNode>{at7, at12}));
  EXPECT_EQ(positions(), (std::vector<int64_t>{3, 7, 12}));
  // The entry keeps its position while its node has been moved out, so it must not be used as a
  // node until a push drops it.
  EXPECT_EQ(p.stack[1].node, nullptr);
  pushStack(p, 3, leaf(snkAny));
  EXPECT_EQ(positions(), (std::vector<int64_t>{3}));
}

TEST_F(NodeStack, PopChecksTheTopLiesAtOrAfterTheStart) {
  EXPECT_EQ(popStack(p, 12, "x"), at12);
  try {
    // The top is now 7, and 8 <= 7 fails. A pop at 7 or less would have passed.
    popStack(p, 8, "rule text");
    FAIL() << "no exception";
  } catch (const errors::AssertionDefect& e) {
    EXPECT_NE(std::string(e.what()).find("`capture[0].si <= p.stack[p.stack.high].pos` rule text"),
              std::string::npos);
  }
  p.stack.clear();
  try {
    // An empty stack fails a check of its own with another text, even for start 0.
    popStack(p, 0, "t");
    FAIL() << "no exception";
  } catch (const errors::AssertionDefect& e) {
    EXPECT_NE(std::string(e.what()).find("`\n0 < p.stack.len` t"), std::string::npos);
  }
}

}  // namespace
}  // namespace preserves::schemas
