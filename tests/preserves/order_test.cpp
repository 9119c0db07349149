/*
 * Pins down how values compare with <, in both directions, and with ==. Each case is a Pair with
 * the three expected answers, and expectRelation checks them, so a case can also state that two
 * values are incomparable. Sets and dictionaries rely on this order for their layout, which makes
 * a change here visible in printed output as well. The tests go from compounds and atoms to the
 * order between kinds, the embedded flag and NaN.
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

// How x and y relate: `less` is x < y, `greater` is y < x.
struct Pair {
  const char* name;
  Preserve x, y;
  // All three are false for incomparable values, such as two NaNs, or i(5) and big("5"), where
  // neither sorts before the other and yet they are not equal.
  bool less, greater, equal;
};

// Both operand orders are tried for < and for ==, so an operator that treats its sides differently
// is noticed.
void expectRelation(const Pair& c) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(c.x < c.y, c.less);
  EXPECT_EQ(c.y < c.x, c.greater);
  EXPECT_EQ(c.x == c.y, c.equal);
  EXPECT_EQ(c.y == c.x, c.equal);
}

// The first differing element decides, and if there is none the shorter value sorts first. A
// record's label is compared before its fields although it is stored last: <a 2> sorts before <b
// 1>, while comparing in storage order would look at 2 and 1 first and give the opposite answer.
TEST(Order, CompoundsCompareLexicographically) {
  const Pair cases[] = {
      {"prefix sequence", seq({i(1), i(2)}), seq({i(1), i(2), i(3)}), true, false, false},
      {"empty sequence", seq(), seq({i(0)}), true, false, false},
      {"equal sequences", seq({i(1), sym("a")}), seq({i(1), sym("a")}), false, false, true},
      {"record fields", rec(sym("a"), {i(1), i(2)}), rec(sym("a"), {i(1), i(3)}), true, false,
       false},
      {"record label first", rec(sym("a"), {i(2)}), rec(sym("b"), {i(1)}), true, false, false},
      {"record fewer fields", rec(sym("a"), {i(1)}), rec(sym("a"), {i(1), i(2)}), true, false,
       false},
      {"label-only records", rec(sym("a")), rec(sym("a")), false, false, true},
      {"dict first key", dictOf({{sym("a"), i(1)}, {sym("c"), i(2)}}), dictOf({{sym("b"), i(1)}}),
       true, false, false},
      {"dict value", dictOf({{sym("a"), i(1)}}), dictOf({{sym("a"), i(2)}}), true, false, false},
      {"dict fewer pairs", dictOf({{sym("a"), i(1)}}), dictOf({{sym("a"), i(1)}, {sym("b"), i(0)}}),
       true, false, false},
      {"sets", setOf({i(1), i(2)}), setOf({i(1), i(3)}), true, false, false},
      {"equal sets", setOf({i(2), i(1)}), setOf({i(1), i(2)}), false, false, true},
  };
  for (const Pair& c : cases) expectRelation(c);
}

// Signed and big integers are ordered by number across the two kinds, so 4 is below big 5, but
// equality also needs the same kind, which leaves 5 and big 5 incomparable. Text is compared as
// unsigned bytes: 0xC3 is 195 and sorts after z, which is 122, whereas as a signed char it would
// be negative and sort before it.
TEST(Order, AtomsCompareByContent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Pair cases[] = {
      {"booleans", b(false), b(true), true, false, false},
      {"integers", i(-5), i(3), true, false, false},
      {"int below bigint", i(4), big("5"), true, false, false},
      {"int and bigint of one number", i(5), big("5"), false, false, false},
      {"bigint below int", big("-1"), i(0), true, false, false},
      {"bigints", big("18446744073709551616"), big("18446744073709551617"), true, false, false},
      {"equal bigints", big("18446744073709551616"), big("18446744073709551616"), false, false,
       true},
      {"double NaN against itself", f64(nan), f64(nan), false, false, false},
      {"double NaN against one", f64(nan), f64(1.0), false, false, false},
      {"float NaN against itself", f32(std::nanf("")), f32(std::nanf("")), false, false, false},
      {"zero and negative zero", f64(0.0), f64(-0.0), false, false, true},
      {"float zeros", f32(0.0f), f32(-0.0f), false, false, true},
      {"unsigned bytes", str("\xC3\xA9"), str("z"), false, true, false},
      {"string prefix", str("a"), str("ab"), true, false, false},
      {"string ab before b", str("ab"), str("b"), true, false, false},
      {"symbols unsigned", sym("\xC3\xA9"), sym("z"), false, true, false},
      {"byte strings", bytes("a"), bytes("\x80"), true, false, false},
      {"embedded kind", Preserve::embeddedValue(), Preserve::embeddedValue(), false, false, true},
  };
  for (const Pair& c : cases) expectRelation(c);
}

// Between these kinds the contents play no part: float 1.0 sorts before double 0.5, and that
// before integer -100. Big integers are not in the list because against signed integers the number
// decides, not the ordinal.
TEST(Order, KindsSortByOrdinal) {
  const std::vector<Preserve> ascending = {
      b(true),  f32(1.0f), f64(0.5),  i(-100), str(""),
      bytes(""), sym("a"), rec(sym("a")), seq(), Preserve::emptySet(),
      Preserve::emptyDictionary(), Preserve::embeddedValue()};
  // Because the list is ascending and free of equal values, comparing two entries must give the
  // same answer as comparing their indices. This covers each pair in both directions, and each
  // value against itself.
  for (size_t a = 0; a < ascending.size(); ++a) {
    for (size_t c = 0; c < ascending.size(); ++c) {
      SCOPED_TRACE(toString(ascending[a]) + " against " + toString(ascending[c]));
      EXPECT_EQ(ascending[a] < ascending[c], a < c);
      EXPECT_EQ(ascending[a] == ascending[c], a == c);
    }
  }
}

// The flag is looked at before the kind, so even a plain dictionary sorts before an embedded
// boolean. Only when both flags agree do kind and content decide. The flag is separate from the
// kind pkEmbedded, whose values can carry it or not.
TEST(Order, EmbeddedFlagSortsFirst) {
  expectRelation({"plain before embedded", sym("z"), emb(b(false)), true, false, false});
  expectRelation({"dict before embedded boolean", Preserve::emptyDictionary(), emb(b(false)), true,
                  false, false});
  expectRelation({"both embedded", emb(b(false)), emb(sym("a")), true, false, false});
  expectRelation({"same value, one embedded", sym("a"), emb(sym("a")), true, false, false});
  expectRelation({"embedded kind, flags differ", Preserve::embeddedValue(),
                  emb(Preserve::embeddedValue()), true, false, false});
}

// Two NaNs are neither less nor equal, and the comparison stops at them. In the second case the
// shorter sequence would sort first if the length were still considered.
TEST(Order, NanInsideCompoundsMakesThemIncomparable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  expectRelation({"NaN element", seq({f64(nan)}), seq({f64(nan)}), false, false, false});
  // The element decides before the length does.
  expectRelation({"NaN before longer tail", seq({f64(nan)}), seq({f64(nan), i(1)}), false, false,
                  false});
}

}  // namespace
}  // namespace preserves
