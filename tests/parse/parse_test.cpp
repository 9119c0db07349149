/*
 * Parses literal texts with parsePreserves and checks either the value that comes back or the
 * exact message of the error raised. Tables of readable texts go through expectReads, and tables
 * of refused ones through expectRefused, which pins the text left over from the furthest offset
 * reached. The tests of large sets and dictionaries build the expected value a second way,
 * inserting elements one at a time with incl and dictPut. The depth tests repeat openings with
 * nested to find the exact level at which the matcher's return stack gives out. The tests share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "preserves/parse/parse.h"

namespace preserves {
namespace {

Preserve sym(std::string_view s) { return symbol(s); }
Preserve num(int64_t v) { return Preserve::integer(v); }
Preserve str(std::string s) { return Preserve::string(std::move(s)); }
Preserve bytes(std::string s) { return Preserve::byteString(std::move(s)); }
Preserve seq(std::vector<Preserve> v) { return Preserve::sequence(std::move(v)); }

// Wraps inner in n openings and n closings, so nested(2, "[", "1", "]") is "[[1]]". With n = 0 the
// result is inner alone, and an empty close serves prefixes such as "#!" that have nothing to
// balance.
std::string nested(int n, const std::string& open, const std::string& inner, const std::string& close) {
  std::string s;
  for (int i = 0; i < n; ++i) s += open;
  s += inner;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

// The message of the failure `text` raises, or "" when it reads.
std::string failure(std::string_view text) {
  try {
    // The value is dropped, since only the exception matters here. Stack overflows are caught as
    // well as refusals, and the kind put before the message tells them apart; an exception that is
    // not an errors::Error escapes and fails the test.
    parsePreserves(text);
  } catch (const errors::Error& e) {
    return std::string(e.kind()) + ": " + e.what();
  }
  return "";
}

std::string unparsed(std::string_view rest) { return "ValueError: failed to parse Preserves:\n" + std::string(rest); }

struct ReadCase {
  std::string text;
  Preserve expected;
};

// Each case has its own try block and uses non-fatal checks, so one text that throws or differs
// doesn't hide the results of those after it.
void expectReads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Preserve got = parsePreserves(c.text);
      EXPECT_TRUE(got == c.expected) << toString(got) << " != " << toString(c.expected);
      // The flag has its own check, so a difference there is reported even if the values compare
      // equal. Only the outermost value's flag is looked at here.
      EXPECT_EQ(got.embedded, c.expected.embedded);
    } catch (const errors::Error& e) {
      ADD_FAILURE() << e.kind() << ": " << e.what();
    }
  }
}

// The rest starts where the matcher got furthest, which can lie beyond the byte that is at fault.
// For "1 x" it is empty, because the test for the end had already looked at the "x".
struct RefuseCase {
  std::string text;
  std::string rest;  // the text from the furthest offset on
};

void expectRefused(const std::vector<RefuseCase>& cases) {
  for (const RefuseCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Comparing the whole message also catches a text that reads after all, since failure then
    // gives "", which no unparsed message equals.
    EXPECT_EQ(failure(c.text), unparsed(c.rest));
  }
}

TEST(TextReader, DocumentHoldsOneValueWithWhitespaceAndComments) {
  expectReads({
      {" 1 ", num(1)},
      {",1,", num(1)},
      {"\n1", num(1)},
      {";c\n1", num(1)},
      {";a\n;b\n1", num(1)},
      {";c\r\n1", num(1)},
      {"[;c\n1]", seq({num(1)})},
  });
  expectRefused({
      {"", ""},
      {"  ", ""},
      {"1 x", ""},
      {"[1 2", ""},
      {";c", ""},
      // END finds a byte and fails after it.
      {"1 ;c\n", "c\n"},
      // A comment with no value after it: the value tried at "]" looks one
      // byte past it (a plain symbol's non-ASCII look-ahead).
      {"[1 ;c\n]", ""},
      {"1\x0b", ""},
      // The integer 0 ends before "1", where END fails after that byte.
      {"01", ""},
      {"1.", ""},
      {"[a)", ""},
  });
}

// Runs 200000 comments in a row, then puts two comments at the innermost of 254 sequences, the
// deepest nesting the reader takes. One more return entry held for every comment would overflow
// the stack in the first text.
TEST(TextReader, CommentsBeforeAValueCostNothing) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += ";c\n";
  EXPECT_TRUE(parsePreserves(text + "1") == num(1));
  EXPECT_TRUE(parsePreserves(nested(254, "[", ";c\n;d\n1", "]")) == parsePreserves(nested(254, "[", "1", "]")));
}

TEST(TextReader, CompoundsCollectTheirElements) {
  Preserve dict = Preserve::emptyDictionary();
  dictPut(dict, sym("a"), num(1));
  Preserve set = Preserve::emptySet();
  incl(set, sym("a"));
  incl(set, sym("b"));
  // A record keeps its label last, so "<a b c>" is built as b, c, a. Atoms need no separator:
  // "[1-2]" is 1 and -2, and "[1.5.5]" is 1.5 followed by the symbol ".5". The same dict serves
  // for "{a: 1, a: 2}" because a repeated key keeps its first value.
  expectReads({
      {"[,1,,2,]", seq({num(1), num(2)})},
      {"[]", seq({})},
      {"[ ]", seq({})},
      {"#{}", Preserve::emptySet()},
      {"{}", Preserve::emptyDictionary()},
      {"{a,:,1}", dict},
      {"{a: 1, a: 2}", dict},
      {"[{a: 1, a: 2}]", seq({dict})},
      {"#{b a b}", set},
      {"[#{b a b}]", seq({set})},
      {"< a >", Preserve::record({sym("a")})},
      {"<a b c>", Preserve::record({sym("b"), sym("c"), sym("a")})},
      {"<<a> b>", Preserve::record({sym("b"), Preserve::record({sym("a")})})},
      {"<a 1>", Preserve::record({num(1), sym("a")})},
      {"[1f]", seq({num(1), sym("f")})},
      {"[01]", seq({num(0), num(1)})},
      {"[1-2]", seq({num(1), num(-2)})},
      {"[1.5.5]", seq({Preserve::float64(1.5), sym(".5")})},
      {"[#false]", seq({Preserve::boolean(false), sym("alse")})},
      {"[1E5]", seq({num(1), sym("E5")})},
      {"[1.5F]", seq({Preserve::float64(1.5), sym("F")})},
      {"[a|b|]", seq({sym("a"), sym("b")})},
  });
  // In "{1:2 3}" the 3 is taken as the next key, so the match gets as far as the "}" where a colon
  // is needed. A record must have a label, hence the refusal of "<>".
  expectRefused({
      {"{1:2 3}", "}"},
      {"{1 2}", "2}"},
      {"{a 1}", "1}"},
      {"<>", ""},
      {"< >", ""},
  });
}

TEST(TextReader, RepeatedKeysKeepTheFirstValueUnderTheLastKey) {
  Preserve got = parsePreserves("{0.0: x, -0.0: y}");
  ASSERT_EQ(got.asDict().size(), 1u);
  // 0.0 and -0.0 compare equal and so share one entry; only the sign bit shows which of the two
  // keys was stored.
  EXPECT_TRUE(std::signbit(got.asDict()[0].first.asDouble()));
  EXPECT_TRUE(got.asDict()[0].second == sym("x"));
}

TEST(TextReader, LargeSetsAndDictionariesMatchSortedInsertion) {
  // Past a few elements the reader sorts once instead of inserting one by
  // one; both must give the same value, duplicates included.
  std::string setText = "#{";
  std::string dictText = "{";
  Preserve set = Preserve::emptySet();
  Preserve dict = Preserve::emptyDictionary();
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < 200; ++i) {
    // 37 and 61 have no common factor, so k runs through all of 0 to 60 in scrambled order (0, 37,
    // 13, 50, ...). Over 200 steps each key turns up three or four times, which gives unsorted
    // input with many duplicates.
    int k = (i * 37) % 61;
    setText += std::to_string(k) + " ";
    incl(set, num(k));
    dictText += std::to_string(k) + ": " + std::to_string(i) + " ";
    pairs.emplace_back(k, i);
  }
  // Goes backwards so that the last put for a key carries its earliest value, the one the reader
  // keeps. Key 0 is put with 183, 122, 61 and finally 0.
  for (size_t i = pairs.size(); i-- > 0;) dictPut(dict, num(pairs[i].first), num(pairs[i].second));
  EXPECT_TRUE(parsePreserves(setText + "}") == set);
  EXPECT_TRUE(parsePreserves(dictText + "}") == dict);
  Preserve zeros = parsePreserves("{" + nested(0, "", "", "") + [] {
    std::string s;
    // Even steps write -0.0 and odd ones 0.0, so the first entry is "-0.0: 0" and the last is
    // "0.0: 39". The single entry left must join the last key, which is positive, to the first
    // value, 0.
    for (int i = 0; i < 40; ++i) s += (i % 2 ? "0.0: " : "-0.0: ") + std::to_string(i) + " ";
    return s;
  }() + "}");
  ASSERT_EQ(zeros.asDict().size(), 1u);
  EXPECT_FALSE(std::signbit(zeros.asDict()[0].first.asDouble()));  // the last key written
  EXPECT_TRUE(zeros.asDict()[0].second == num(0));                // the first value
}

TEST(TextReader, LargeSetsAndDictionariesWithUnorderedValuesMatchSortedInsertion) {
  // A big integer 5 (from "#=") is neither less than nor equal to the
  // integer 5, and a NaN is neither less than nor equal to anything; a
  // single sort of such elements would keep the second big 5 beside the
  // first, or move the NaN.
  const std::string big5 = "#=#x\"B00105\"";
  const std::string nan = "#=#x\"837FF8000000000000\"";
  // Each head places the elements that have no consistent order first, where sorting and
  // one-by-one insertion would most easily part ways.
  const std::vector<std::vector<std::string>> heads = {
      {big5, "5", big5},
      {"3.0", nan, "1.0", "2.0"},
      {"[" + big5 + "]", "[5]", "[" + big5 + "]"},
  };
  for (const auto& head : heads) {
    std::vector<std::string> texts = head;
    // Adds the doubles 20.5 down to 1.5, which brings every case to at least 23 elements, past the
    // size where the reader starts to sort, and leaves them in falling order so that the sort has
    // work to do.
    for (int i = 0; i < 20; ++i) texts.push_back(std::to_string(20 - i) + ".5");
    std::string setText = "#{";
    std::string dictText = "{";
    for (size_t i = 0; i < texts.size(); ++i) {
      setText += texts[i] + " ";
      dictText += texts[i] + ": " + std::to_string(i) + " ";
    }
    SCOPED_TRACE(setText);
    Preserve set = Preserve::emptySet();
    Preserve dict = Preserve::emptyDictionary();
    for (const std::string& t : texts) incl(set, parsePreserves(t));
    for (size_t i = texts.size(); i-- > 0;) dictPut(dict, parsePreserves(texts[i]), num(static_cast<int64_t>(i)));
    Preserve gotSet = parsePreserves(setText + "}");
    Preserve gotDict = parsePreserves(dictText + "}");
    // Compares the printed forms because a NaN equals nothing, itself included, so == can't
    // confirm two matching values that hold one.
    EXPECT_EQ(toString(gotSet), toString(set));
    EXPECT_EQ(toString(gotDict), toString(dict));
    EXPECT_EQ(gotSet.asSet().size(), set.asSet().size());
    EXPECT_EQ(gotDict.asDict().size(), dict.asDict().size());
  }
}

// Copies the bytes with memcpy, which is the defined way to see a float's bit pattern; a pointer
// cast would break the aliasing rules. Comparing bits also tells apart values that == treats as
// equal, such as the two zeros.
uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

TEST(TextReader, NumbersConvertWithTheirRoundings) {
  expectReads({
      {"#t", Preserve::boolean(true)},
      {"#f", Preserve::boolean(false)},
      {"1.5f", Preserve::float32(1.5f)},
      {"-1.0e10f", Preserve::float32(-1.0e10f)},
      {"1.5", Preserve::float64(1.5)},
      {"1e5", Preserve::float64(1e5)},
      {"1.5e-3", Preserve::float64(1.5e-3)},
      {"-1.5e3", Preserve::float64(-1.5e3)},
      {"1e400", Preserve::float64(HUGE_VAL)},
      {"-1e400", Preserve::float64(-HUGE_VAL)},
      {"1e400f", Preserve::float32(HUGE_VALF)},
      {"1e39f", Preserve::float32(HUGE_VALF)},
      {"9223372036854775807", num(INT64_MAX)},
      {"-9223372036854775808", num(INT64_MIN)},
      {"-0", num(0)},
      {"0", num(0)},
  });
  EXPECT_EQ(bitsOf(parsePreserves("0.1f").asFloat()), bitsOf(0.100000001490116119384765625f));
  // The decimal lies above the midpoint of 1.0 and the next float, but its
  // nearest double is that midpoint, which rounds to even.
  EXPECT_EQ(parsePreserves("1.00000005960464478f").asFloat(), 1.0f);
  // The first decimal's nearest double is the midpoint between the largest float and 2^128, and
  // the tie rounds up to infinity. The second falls just below that midpoint and so rounds down to
  // the largest float.
  EXPECT_EQ(parsePreserves("3.4028235677973366e38f").asFloat(), HUGE_VALF);
  EXPECT_EQ(parsePreserves("3.4028235677973362e38f").asFloat(), 3.4028234663852886e38f);
  Preserve negZero = parsePreserves("-0.0");
  // The comparison with 0 holds for either zero, so the sign bit has to be checked too.
  EXPECT_TRUE(negZero.asDouble() == 0 && std::signbit(negZero.asDouble()));
  Preserve tiny = parsePreserves("1e-400");
  EXPECT_TRUE(tiny.asDouble() == 0 && !std::signbit(tiny.asDouble()));
  // This is the smallest subnormal double, which must survive instead of being flushed to zero.
  EXPECT_EQ(parsePreserves("4.9e-324").asDouble(), 4.9e-324);
  // The first two lie one past either end of int64_t, and the third sits inside a sequence. The
  // digits do match the grammar, so the error is about the range and carries no leftover text.
  for (const char* big : {"9223372036854775808", "-9223372036854775809", "[1 99999999999999999999]"}) {
    SCOPED_TRACE(big);
    EXPECT_EQ(failure(big), "ValueError: Parsed integer outside of valid range");
  }
  expectRefused({
      {"1e", ""}, {"1e+", ""}, {"1.e5", "e5"}, {"1f", ""}, {"1E5", "5"}, {"1.5F", ""},
      {"-", ""}, {"--1", "-1"}, {"- 1", " 1"}, {"-a", "a"}, {"#T", "T"},
  });
}

TEST(TextReader, StringsUnescape) {
  expectReads({
      {"\"\"", str("")},
      {"\"a\\x41\"", str("aA")},
      {"\"a\\\"b\"", str("a\"b")},
      {"\"\\\\\"", str("\\")},
      {"\"\\'\"", str("'")},
      {"\"\\x4g\"", str("\x04g")},
      {"\"\\x_1\"", str("\x01")},
      {"\"\\x#41\"", str("\x04" "1")},
      {"\"\\q\"", str("\\q")},
      {"\"\\{\"", str("\\{")},
      {"\"\\|\"", str("\\|")},
      {"\"caf\xc3\xa9\"", str("caf\xc3\xa9")},
      {"\"\xff\"", str("\xff")},
      // Control escapes, the slash and \u, so that printed strings read back.
      {"\"\\b\\f\\n\\r\\t\\/\"", str("\b\f\n\r\t/")},
      {"\"\\u0041\\u00e9\\u20AC\"", str("A\xc3\xa9\xe2\x82\xac")},
      {"\"\\u0001\\u000b\"", str(std::string("\x01\x0b", 2))},
      {"\"\\u0000\"", str(std::string(1, '\0'))},
      {"\"\\ud83d\\ude00\"", str("\xf0\x9f\x98\x80")},
      {"\"\\ud83d\"", str("\xed\xa0\xbd")},
      {"\"\\ude00\\ud83d\"", str("\xed\xb8\x80\xed\xa0\xbd")},
      {"\"\\ud83dx\\ude00\"", str("\xed\xa0\xbdx\xed\xb8\x80")},
      {"\"\\u004\"", str("\\u004")},
      {"\"\\u00G1\"", str("\\u00G1")},
      // A "\x" that reads no digit stays as written instead of making a NUL.
      {"\"\\x\"", str("\\x")},
      {"\"\\xg\"", str("\\xg")},
      {"\"\\x0x41\"", str("\\x0x41")},
  });
  // An escaped quote doesn't close the string, and a raw control character ends the match right
  // where it stands, even after a backslash.
  expectRefused({{"\"a\\\"", ""}, {"\"a\tb\"", "\tb\""}, {"\"a\\\n\"", "\n\""}});
}

TEST(TextReader, PrintedStringsReadBack) {
  std::string all;
  // The counter is an int because an unsigned char could never reach 256 and the loop would not
  // end. The string covers NUL, the quote, the backslash and bytes that are not valid UTF-8.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  Preserve s = str(all);
  EXPECT_TRUE(parsePreserves(toString(s)) == s) << toString(s);
}

TEST(TextReader, ByteStringsInThreeForms) {
  // Base64 characters carry six bits each, and bits short of a whole byte are dropped. In "AAAA
  // BB" the first four give three zero bytes, then B and B (1 and 1) give 000001 000001, whose
  // high eight bits are 4. The fifth character of "AAAAA" has too few bits for a byte. "-" and "_"
  // stand for the same values as "+" and "/".
  expectReads({
      {"#\"\"", bytes("")},
      {"#\"ab\"", bytes("ab")},
      {"#\"a b\"", bytes("a b")},
      {"#\"\\x41\"", bytes("A")},
      {"#\"\\\\\"", bytes("\\")},
      {"#\"\\\"\"", bytes("\"")},
      {"#\"\\n\\t\\b\\f\\r\"", bytes("\n\t\b\f\r")},
      {"#\"\\{\"", bytes("\\{")},
      {"#\"\\|\"", bytes("\\|")},
      {"#\"\\u0041\"", bytes("\\u0041")},
      {"#x\"0aff\"", bytes("\x0a\xff")},
      {"#x\" 0a ff, 01 \"", bytes("\x0a\xff\x01")},
      {"#x\"0A,0b\"", bytes("\x0a\x0b")},
      {"#x\"\"", bytes("")},
      {"#[AAAA]", bytes(std::string(3, '\0'))},
      {"#[AQ==]", bytes("\x01")},
      {"#[AQ]", bytes("\x01")},
      {"#[ AAAA BB ]", bytes(std::string("\0\0\0\x04", 4))},
      {"#[+/-_]", bytes("\xfb\xff\xbf")},
      {"#[AAAAA]", bytes(std::string(3, '\0'))},
      {"#[AAE]", bytes(std::string("\0\x01", 2))},
      {"#[=]", bytes("")},
      {"#[]", bytes("")},
      {"#[ ]", bytes("")},
      // Two characters make one byte, their high eight bits.
      {"#[A A]", bytes(std::string(1, '\0'))},
  });
  // Padding may only be followed by more padding, so the "A" after "=" makes it an error. The
  // base64 body is decoded after the text has matched, hence a message of its own with a location
  // counted from zero.
  EXPECT_EQ(failure("#[AA=A]"), "ValueError: Invalid base64 format character `=` (ord 61) at location 2.");
  // The location counts in the body from its first character on.
  EXPECT_EQ(failure("#[ A, A =A]"), "ValueError: Invalid base64 format character `=` (ord 61) at location 5.");
  // Byte strings are stricter than strings: unknown escapes are refused instead of kept, "\x"
  // needs exactly two digits, and raw non-ASCII text is not allowed. In the hex form, space may
  // separate pairs of digits but not split one.
  expectRefused({
      {"#\"\x14\"", "\x14\""},
      {"#\"\\/\"", "/\""},
      {"#\"\\q\"", "q\""},
      {"#\"\\x4\"", "\""},
      {"# \"\"", " \"\""},
      {"#\"\xc3\xa9\"", "\xc3\xa9\""},
      {"#x\"0\"", "\""},
      {"#x\"0 1\"", " 1\""},
  });
}

TEST(TextReader, SymbolsPlainAndQuoted) {
  // A leading "+" or "." starts a symbol, so "+1" is not a number. Multi-byte characters are
  // checked by the shape of their bytes only: the overlong E0 80 80 and F4 90 80 80, which lies
  // above U+10FFFF, both read, while the lead bytes C0 and F5 are refused below.
  expectReads({
      {"a1-b", sym("a1-b")},
      {"~!$%&*+./=?^_", sym("~!$%&*+./=?^_")},
      {"+1", sym("+1")},
      {".5", sym(".5")},
      {"+", sym("+")},
      {"\xc3\xa9t\xc3\xa9", sym("\xc3\xa9t\xc3\xa9")},
      {"\xe2\x82\xac" "1", sym("\xe2\x82\xac" "1")},
      {"\xe0\x80\x80", sym("\xe0\x80\x80")},
      {"\xf4\x90\x80\x80", sym("\xf4\x90\x80\x80")},
      {"|a b|", sym("a b")},
      {"||", sym("")},
      {"|\"|", sym("\"")},
      {"|a\\\\b|", sym("a\\b")},
      {"|a\\qb|", sym("a\\qb")},
      {"|a\\nb|", sym("a\nb")},
      {"|\\u0041|", sym("A")},
      // An escaped bar is a bar, so that printed symbols read back.
      {"|a\\|b|", sym("a|b")},
      {"|a\\/b|", sym("a/b")},
      {"|\\x41|", sym("A")},
  });
  expectRefused({
      {"|a\\|", ""}, {"|a", ""}, {"|\xff|", "\xff|"}, {"\xc0\x80", "\xc0\x80"},
      {"\xf5\x80\x80\x80", "\xf5\x80\x80\x80"}, {"a\xc3", ""},
  });
}

TEST(TextReader, EmbeddedAndBinaryValues) {
  Preserve embeddedA = sym("a");
  embeddedA.embedded = true;
  Preserve embeddedOne = num(1);
  embeddedOne.embedded = true;
  // The mark is a flag and not a count, so "#!#!a" equals "#!a". After "#=" a byte string in any
  // of the three forms is decoded as a binary value, and bytes after that first value are ignored,
  // as "8180" shows.
  expectReads({
      {"#!a", embeddedA},
      {"#!#!a", embeddedA},
      {"#! a", embeddedA},
      {"#!#!1", embeddedOne},
      {"#=#x\"81\"", Preserve::boolean(true)},
      {"#=#[gQ==]", Preserve::boolean(true)},
      {"#=#x\"8180\"", Preserve::boolean(true)},
      {"#= #\"\\x81\"", Preserve::boolean(true)},
      {"[#=#x\"81\" 1]", seq({Preserve::boolean(true), num(1)})},
  });
  expectRefused({{"#=1", "1"}, {"#=", ""}});
  EXPECT_NE(failure("#=#x\"\""), "");
  // An empty byte string fits the text grammar, so the failure must come from decoding it. rfind
  // with position 0 tests only for a prefix, and npos means that the message doesn't start that
  // way.
  EXPECT_EQ(failure("#=#x\"\"").rfind("ValueError: failed", 0), std::string::npos);
}

TEST(TextReader, AnnotationsAreDropped) {
  Preserve dict = Preserve::emptyDictionary();
  dictPut(dict, sym("a"), num(1));
  Preserve embeddedB = sym("b");
  embeddedB.embedded = true;
  // An annotation is itself a value and may be annotated: in "@@x y 1" the inner "@x y" is the
  // annotation y, and 1 is what remains. Dropping them can also make set elements equal, as in the
  // last case.
  expectReads({
      {"@a 1", num(1)},
      {"@a b", sym("b")},
      {"[@a b]", seq({sym("b")})},
      {"{@k a: 1}", dict},
      {"{a: @k 1}", dict},
      {"@a @b 1", num(1)},
      {"@@x y 1", num(1)},
      {"@[1 2] ;c\n<r @z f>", Preserve::record({sym("f"), sym("r")})},
      {"#!@a b", embeddedB},
      {"#{@a x @b x}", parsePreserves("#{x}")},
  });
  expectRefused({{"@a", ""}, {"[@a]", ""}});
}

struct DepthCase {
  const char* what;
  const char* open;
  const char* close;
  int deepest;  // read at this depth, refused one deeper
};

TEST(TextReader, NestingLimitsComeFromTheStacks) {
  const DepthCase cases[] = {
      {"sequences", "[", "]", 254},
      {"dictionary values", "{a: ", "}", 254},
      {"dictionary keys", "{", ": 1}", 254},
      {"records as labels", "<", ">", 339},
      {"records as fields", "<a ", ">", 339},
      {"sets", "#{", "}", 339},
      {"embedded markers", "#!", "", 509},
      // One return entry per level; the document and the innermost atom
      // take six (Document, Value, Atom, Float with its second entry,
      // FloatNumber), which is what leaves 254 sequences: 254 * 4 + 6.
      {"annotated values", "@a ", "", 1018},
      {"annotations", "@", " b", 1018},
  };
  // A level costs four, three, two or one return entries, on top of the six fixed ones. The
  // deepest level is therefore 1018 divided by that cost, rounded down: 254, 339, 509 or 1018. For
  // records, 339 * 3 + 6 = 1023 fits and 340 * 3 + 6 = 1026 doesn't.
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failure(nested(c.deepest, c.open, "1", c.close)), "");
    EXPECT_EQ(failure(nested(c.deepest + 1, c.open, "1", c.close)),
              "NPegException: return stack overflow, depth>1024");
  }
}

TEST(TextReader, DeepOrLongInputNeverExhaustsTheProcess) {
  for (const char* open : {"[", "<", "{", "#{", "#!", "@", "{a:", "[;\n"}) {
    SCOPED_TRACE(open);
    // Nothing is ever closed, but the stack limit is reached within the first thousand or so
    // levels, long before the missing ends could matter.
    std::string text = nested(200000, open, "", "");
    EXPECT_EQ(failure(text), "NPegException: return stack overflow, depth>1024");
  }
  std::string flat = "[";
  // Siblings give their stack entries back as each one ends, so the limit applies to depth and not
  // to the number of elements.
  for (int i = 0; i < 100000; ++i) flat += "[1] ";
  flat += "]";
  EXPECT_EQ(parsePreserves(flat).asSequence().size(), 100000u);
}

TEST(TextReader, ActionFailuresPassThroughUnchanged) {
  // The integer's action runs before the match fails; the range failure
  // wins over "failed to parse".
  EXPECT_EQ(failure("[9223372036854775808"), "ValueError: Parsed integer outside of valid range");
  // 1 is pushed, then END fails after the "E".
  EXPECT_EQ(failure("1E5"), unparsed("5"));
}

}  // namespace
}  // namespace preserves
