/*
 * Checks how incl and dictPut keep sets and dictionaries sorted as values are added one at a time.
 * The results are mostly read through toString, which shows the stored order, and directly through
 * asSet and asDict where two different values print alike. The cases rest on the comparison rules:
 * equal values meet in one place, while incomparable ones such as NaN are kept side by side.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builders.h"
#include "preserves/preserves.h"

namespace preserves {
namespace {

using namespace preserves::testing;

const double nan = std::numeric_limits<double>::quiet_NaN();

// Adding 3 to 1 and 5 walks past 1, stops at 5 because 3 < 5, and inserts there. If no element
// stops the walk, the new one goes to the end. A duplicate is recognised by equality, so NaN,
// which does not equal itself, is added each time.
TEST(Sorted, InclPutsEachElementBeforeTheFirstItSortsBefore) {
  struct Case {
    const char* name;
    std::vector<Preserve> added;  // in this order, into an empty set
    const char* expected;
  } cases[] = {
      {"one element", {i(4)}, "#{4}"},
      {"middle", {i(1), i(5), i(3)}, "#{1 3 5}"},
      {"end", {i(1), i(5), i(7)}, "#{1 5 7}"},
      {"front", {i(1), i(5), i(0)}, "#{0 1 5}"},
      {"duplicate adds nothing", {i(1), i(5), i(5)}, "#{1 5}"},
      {"NaN twice stays twice, at the end", {f64(2), f64(nan), f64(1), f64(nan)}, "#{1.0 2.0 nan nan}"},
      // Nothing sorts before a NaN, so the walk passes it: 0 lands after it.
      {"walk passes a leading NaN", {f64(nan), f64(1), f64(0)}, "#{nan 0.0 1.0}"},
      {"int then bigint of one number", {i(5), big("5")}, "#{5 5}"},
      {"bigint then int of one number", {big("5"), i(5)}, "#{5 5}"},
      {"compound elements", {seq({i(2)}), rec(sym("a")), seq({i(1)}), setOf({i(1)})},
       "#{<a> [1] [2] #{1}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Preserve s = Preserve::emptySet();
    for (const Preserve& e : c.added) incl(s, e);
    EXPECT_EQ(toString(s), c.expected);
  }
}

// Both values print as 5, so the kinds are checked instead. Neither sorts before the other and
// they are not equal, so the one added second goes behind the first, and in the dictionary they
// remain two separate keys.
TEST(Sorted, IntegerKeepsItsPlaceBeforeBigIntegerOfTheSameNumber) {
  Preserve s = setOf({i(5), big("5")});
  ASSERT_EQ(s.asSet().size(), 2u);
  EXPECT_EQ(s.asSet()[0].kind(), pkSignedInteger);
  EXPECT_EQ(s.asSet()[1].kind(), pkBigInteger);
  Preserve d = dictOf({{i(5), sym("int")}, {big("5"), sym("big")}});
  ASSERT_EQ(d.asDict().size(), 2u);
  EXPECT_EQ(d.asDict()[0].first.kind(), pkSignedInteger);
  EXPECT_EQ(d.asDict()[1].first.kind(), pkBigInteger);
}

TEST(Sorted, DictPutSortsKeysAndReplacesOnlyTheValue) {
  Preserve d = Preserve::emptyDictionary();
  dictPut(d, sym("b"), i(2));
  dictPut(d, sym("a"), i(1));
  dictPut(d, sym("c"), i(3));
  EXPECT_EQ(toString(d), "{a: 1 b: 2 c: 3}");
  dictPut(d, sym("b"), str("new"));
  EXPECT_EQ(toString(d), "{a: 1 b: \"new\" c: 3}");

  // 0.0 and -0.0 are equal and therefore one key. The sign bit shows that the key stored first
  // stays and only its value is replaced.
  Preserve zeros = dictOf({{f64(0.0), i(1)}});
  dictPut(zeros, f64(-0.0), i(2));
  ASSERT_EQ(zeros.asDict().size(), 1u);
  EXPECT_FALSE(std::signbit(zeros.asDict()[0].first.asDouble()));
  EXPECT_EQ(zeros.asDict()[0].second.asInt(), 2);
}

// The set holds its own copy of the element, so growing the sequence to [1 2] afterwards leaves
// [1] in the set. Inserting must not clear the embedded flag of the set either.
TEST(Sorted, InsertionKeepsTheContainerFlagAndCopiesTheArguments) {
  Preserve s = emb(Preserve::emptySet());
  Preserve element = seq({i(1)});
  incl(s, element);
  element.asSequence().push_back(i(2));
  EXPECT_TRUE(s.embedded);
  EXPECT_EQ(toString(s), "#!#{[1]}");
}

// The message names the payload that was asked for, set or dict, not the kind the value really
// has. Printing the containers afterwards shows that the failed call left them as they were.
TEST(Sorted, InsertionIntoTheWrongKindRaisesFieldDefectAndChangesNothing) {
  Preserve sequence = seq({i(1)});
  try {
    incl(sequence, i(2));
    ADD_FAILURE() << "no FieldDefect";
  } catch (const errors::FieldDefect& e) {
    EXPECT_STREQ(e.what(), "'set' is not accessible using discriminant 'kind' of type 'Preserve'");
  }
  EXPECT_EQ(toString(sequence), "[1]");
  Preserve set = Preserve::emptySet();
  try {
    dictPut(set, i(1), i(2));
    ADD_FAILURE() << "no FieldDefect";
  } catch (const errors::FieldDefect& e) {
    EXPECT_STREQ(e.what(), "'dict' is not accessible using discriminant 'kind' of type 'Preserve'");
  }
  EXPECT_EQ(toString(set), "#{}");
}

}  // namespace
}  // namespace preserves
