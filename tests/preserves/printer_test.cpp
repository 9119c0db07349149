/*
 * Checks the exact text that toString and concat produce for values of the various kinds. Most
 * tests are tables of a value and its expected text, run through expectRenderings. They cover
 * number formatting, escaping, the two forms of byte strings, compounds and the embedded prefix.
 * The last tests cover appending to existing text and the failure for a record that has no label.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "builders.h"
#include "preserves/preserves.h"

namespace preserves {
namespace {

using namespace preserves::testing;

struct Rendering {
  Preserve value;
  std::string expected;
};

void expectRenderings(std::initializer_list<Rendering> cases) {
  for (const Rendering& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(toString(c.value), c.expected);
  }
}

// A finite number that would look like an integer gets .0 added, and one with an exponent is left
// alone. Digits beyond the sixteenth are rounded away, so 123456789012345678 becomes
// 1.234567890123457e+17. A float is printed with its value as a double, which is why 0.1f shows
// 0.1000000014901161, and its f suffix also follows nan and inf. The sign of a NaN is dropped,
// that of a zero is kept.
TEST(Printer, NumbersUseSixteenSignificantDigitsWithFixUps) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  expectRenderings({
      {f64(1.0), "1.0"},
      {f64(100.0), "100.0"},
      {f64(-0.0), "-0.0"},
      {f64(0.1), "0.1"},
      {f64(1e16), "1e+16"},
      {f64(1.5e-7), "1.5e-07"},
      {f64(123456789012345678.0), "1.234567890123457e+17"},
      {f64(1234567890123456.0), "1234567890123456.0"},
      {f64(nan), "nan"},
      {f64(-nan), "nan"},
      {f64(inf), "inf"},
      {f64(-inf), "-inf"},
      {f32(1.0f), "1.0f"},
      {f32(1.5f), "1.5f"},
      {f32(0.1f), "0.1000000014901161f"},
      {f32(std::nanf("")), "nanf"},
      {f32(std::numeric_limits<float>::infinity()), "inff"},
      {f32(-std::numeric_limits<float>::infinity()), "-inff"},
      {i(std::numeric_limits<int64_t>::max()), "9223372036854775807"},
      {i(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {i(0), "0"},
      {big("18446744073709551616"), "18446744073709551616"},
      {big("-18446744073709551616"), "-18446744073709551616"},
  });
}

TEST(Printer, StringsAndSymbolsEscapeByTheTable) {
  expectRenderings({
      {str("a\"b"), "\"a\\\"b\""},
      {str("\t"), "\"\\t\""},
      {str("\b\n\f\r\\"), "\"\\b\\n\\f\\r\\\\\""},
      {str("\x1B"), "\"\\u001B\""},
      {str("\x0B"), "\"\\u000b\""},
      {str("\x0E"), "\"\\u000E\""},
      {str(std::string("\0", 1)), "\"\\u0000\""},
      {str("\x07"), "\"\\u0007\""},
      {str("\x7F"), "\"\x7F\""},
      {str("\xC3\xA9\xFF"), "\"\xC3\xA9\xFF\""},
      {sym("a b"), "a b"},
      {sym("q\"q"), "q\\\"q"},
      {sym(""), ""},
      {sym("\n"), "\\n"},
  });
}

// One byte outside printable ASCII, or a double quote or backslash, turns the whole string into
// base64, so the quoted form needs no escapes. For example, the bytes 0x61 0x80 become YYA=. An
// empty string has no such byte and stays quoted.
TEST(Printer, ByteStringsAreQuotedWhenPrintableElseBase64) {
  expectRenderings({
      {bytes("hi"), "#\"hi\""},
      {bytes(""), "#\"\""},
      {bytes(" !#[]~"), "#\" !#[]~\""},
      {bytes(std::string("\0", 1)), "#[AA==]"},
      {bytes("\xFF\xFF\xFF"), "#[////]"},
      {bytes("\x14"), "#[FA==]"},
      {bytes("\""), "#[Ig==]"},
      {bytes("\\"), "#[XA==]"},
      {bytes("\x7F"), "#[fw==]"},
      {bytes("a\x80"), "#[YYA=]"},
      {bytes("hello\n"), "#[aGVsbG8K]"},
  });
}

// Set elements and dictionary keys print in sorted order, not in the order given to the builder,
// and a record's label prints first although it is stored last.
TEST(Printer, CompoundsSeparateBySingleSpaces) {
  expectRenderings({
      {setOf({sym("a")}), "#{a}"},
      {setOf(), "#{}"},
      {setOf({i(2), i(1)}), "#{1 2}"},
      {rec(sym("a"), {i(1), i(2)}), "<a 1 2>"},
      {rec(sym("a")), "<a>"},
      {rec(str("x"), {i(1)}), "<\"x\" 1>"},
      {seq(), "[]"},
      {seq({b(true), b(false)}), "[#t #f]"},
      {dictOf({{sym("b"), i(2)}, {sym("a"), i(1)}}), "{a: 1 b: 2}"},
      {dictOf(), "{}"},
  });
}

// Each value writes its own prefix, so a flag on a sequence says nothing about its elements. A
// value of kind pkEmbedded has no text of its own, which leaves only the prefix when it is
// flagged.
TEST(Printer, EmbeddedFlagWritesPrefixAtEveryLevel) {
  expectRenderings({
      {emb(b(false)), "#!#f"},
      {seq({emb(sym("a"))}), "[#!a]"},
      {emb(seq()), "#![]"},
      {emb(seq({emb(i(1))})), "#![#!1]"},
      {Preserve::embeddedValue(), ""},
      {emb(Preserve::embeddedValue()), "#!"},
  });
}

TEST(Printer, ConcatAppendsWithoutTouchingWhatIsThere) {
  std::string out = "x=";
  concat(out, seq({i(1)}));
  EXPECT_EQ(out, "x=[1]");
}

// An empty element list leaves no last element to serve as the label. The record sits inside a
// sequence, so the failure also has to pass out through the enclosing print call. Only the failed
// condition is searched for, which leaves the rest of the message free.
TEST(Printer, RecordWithoutLabelIsAnAssertionFailure) {
  try {
    toString(seq({Preserve::record({})}));
    ADD_FAILURE() << "no AssertionDefect";
  } catch (const errors::AssertionDefect& e) {
    EXPECT_NE(e.message().find("`0 < pr.record.len`"), std::string::npos) << e.message();
  }
}

}  // namespace
}  // namespace preserves
