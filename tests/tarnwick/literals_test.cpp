/*
 * Checks how Preserves values become Nim source: expressions that build a value, text literals,
 * and conditions that compare a value with a constant. Most tests render the generated nodes with
 * toString and compare the text, while one passes the literals to the Nim compiler and reads their
 * bytes back. Refusals are compared by their whole message through messageOf. The values in
 * refusedEverywhere serve both the building and the comparing tests, each of which appends the
 * kinds that only it refuses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "errors/errors.h"
#include "message_of.h"
#include "run_tool.h"
#include "schema_builders.h"
#include "tarnwick/generator.h"

namespace {

using namespace sb;
using namespace tarnwick;
using namespace std::string_literals;
using preserves::symbol;

Preserve setOf(std::vector<Preserve> elements) {
  Preserve s = Preserve::emptySet();
  for (auto& e : elements) preserves::incl(s, e);
  return s;
}

// Values Nim has no literal for, with their text forms.
std::vector<std::pair<Preserve, std::string>> refusedEverywhere() {
  Preserve dict = Preserve::emptyDictionary();
  preserves::dictPut(dict, symbol("k"), Preserve::integer(1));
  return {
      {Preserve::bigInteger(preserves::BigInt("123456789012345678901234567890")),
       "123456789012345678901234567890"},
      {Preserve::record({Preserve::integer(1), symbol("r")}), "<r 1>"},
      {Preserve::sequence({Preserve::integer(1)}), "[1]"},
      {setOf({Preserve::integer(2)}), "#{2}"},
      {dict, "{k: 1}"},
      {Preserve::float64(std::numeric_limits<double>::quiet_NaN()), ""},
      {Preserve::float64(std::numeric_limits<double>::infinity()), ""},
      {Preserve::float32(-std::numeric_limits<float>::infinity()), ""},
  };
}

// A float32 is widened before printing, so 0.1f appears as 0.1000000014901161. A string holding a
// NUL falls back to the escaped form. Byte strings are built by parsing their text form: "abc"
// stays readable, while the bytes 01 ff are written in base64 as Af8=.
TEST(Literals, PreserveCallBuildsTheValueOfEachKind) {
  struct Case {
    Preserve value;
    const char* expected;
  } cases[] = {
      {Preserve::boolean(true), "Preserve[E](kind: pkBoolean, bool: true)"},
      {Preserve::boolean(false), "Preserve[E](kind: pkBoolean, bool: false)"},
      {Preserve::float32(1.5f), "Preserve[E](kind: pkFloat, float: 1.5'f32)"},
      {Preserve::float32(0.1f), "Preserve[E](kind: pkFloat, float: 0.1000000014901161'f32)"},
      {Preserve::float64(1.5), "Preserve[E](kind: pkDouble, double: 1.5'f64)"},
      {Preserve::integer(-7), "Preserve[E](kind: pkSignedInteger, int: -7'i64)"},
      {Preserve::string(""), "Preserve[E](kind: pkString, string: \"\"\"\"\"\")"},
      {Preserve::string("a\\b\"c\nd"), "Preserve[E](kind: pkString, string: \"\"\"a\\b\"c\nd\"\"\")"},
      {Preserve::string("nul\0"s), "Preserve[E](kind: pkString, string: \"nul\\x00\")"},
      {symbol("Foo Bar"), "Preserve[E](kind: pkSymbol, symbol: \"Foo Bar\")"},
      {Preserve::byteString("abc"), "parsePreserves(\"\"\"#\"abc\"\"\"\")"},
      {Preserve::byteString("\x01\xff"), "parsePreserves(\"\"\"#[Af8=]\"\"\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(toString(literalToPreserveCall(c.value)), c.expected);
  }
}

TEST(Literals, PreserveCallRefusesValuesWithoutALiteral) {
  auto cases = refusedEverywhere();
  cases.push_back({Preserve::embeddedValue(), ""});
  for (const auto& [value, text] : cases) {
    const std::string shown = preserves::toString(value);
    SCOPED_TRACE(shown);
    // Rows without a text skip only this check of the printed form; the refusal is still compared
    // in full.
    if (!text.empty()) {
      EXPECT_EQ(shown, text);
    }
    EXPECT_EQ(messageOf<errors::ValueError>([&] { literalToPreserveCall(value); }),
              "refusing to convert to a literal: " + shown);
  }
}

// Nim drops a newline that directly follows the opening quotes, even with blanks between, so "
// \nlead" needs the escaped form while " x\n" does not. Three quotes in a row would end the
// literal early, and a carriage return would not survive as written. Quotes at the very end are
// harmless, as Nim counts them as part of the text.
TEST(Literals, TextLiteralIsTripleQuotedOnlyWhereNimReadsItBackUnchanged) {
  struct Case {
    std::string text;
    bool triple;
  } cases[] = {
      {"", true},           {"two\nlines", true}, {"ends in quotes\"\"", true},
      {"\t tab\x01\x7f\xff", true}, {" x\n", true},   {"x\n\n", true},
      {"say \"\"\"hi", false}, {"\"\"\"", false},  {"a\0b"s, false},
      {"a\rb", false},      {"\r\n", false},      {"\n", false},
      {"  \nlead", false},  {"\t\nlead", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PNode lit = textLiteral(c.text);
    EXPECT_EQ(lit->kind(), c.triple ? nkTripleStrLit : nkStrLit);
    // The node holds the unescaped text in both forms; escaping happens only on rendering.
    EXPECT_EQ(lit->strVal(), c.text);
  }
}

// The Nim compiler itself reads each written literal back: its bytes, as
// hex, must be the text's.
TEST(Literals, NimReadsEveryTextLiteralBackToItsBytes) {
  if (!std::filesystem::exists(NIM_EXE)) GTEST_SKIP() << "no Nim compiler at " << NIM_EXE;
  const std::vector<std::string> texts = {
      "", "plain", "two\nlines", "\"quoted\"", "ends\"\"", "say \"\"\"hi\"\"\"", "a\0b"s,
      "a\rb\r\n", "\n", "  \nlead", "\t\n", "back\\slash", "\x01\x1b\x7f\xc3\xa9",
  };
  static const char* const hex = "0123456789ABCDEF";
  std::string source = "import strutils\n";
  std::string expected;
  for (const std::string& t : texts) {
    // A static block runs while the compiler checks the file, so no program has to be built. The
    // "=" marks the line for the search below, and the hex form keeps control bytes out of the
    // output.
    source += "static: echo \"=\", toHex(" + toString(textLiteral(t)) + ")\n";
    expected += "=";
    // The unsigned type matters: 0xc3 has to index the digits C and 3, while a negative char would
    // give an index outside the table.
    for (unsigned char c : t) expected += {hex[c >> 4], hex[c & 15]};
    expected += "\n";
  }
  runtool::TempDir dir("textlit");
  runtool::spit(dir.path() / "t.nim", source);
  auto r = runtool::run(NIM_EXE, dir.path(),
                        {"check", "--hints:off", "--nimcache:" + (dir.path() / "cache").string(),
                         "t.nim"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string printed;
  // Both streams are searched, so it does not matter on which of them the compiler prints.
  for (const std::string& s : {r.out, r.err}) {
    size_t pos = 0;
    while ((pos = s.find('=', pos)) != std::string::npos) {
      size_t eol = s.find('\n', pos);
      if (eol == std::string::npos) eol = s.size();
      std::string line = s.substr(pos, eol - pos);
      // Compiler messages can contain "=" too, and other characters after it rule them out. A lone
      // "=" is kept, being the expected line for the empty text.
      if (line.find_first_not_of("=0123456789ABCDEF") == std::string::npos) printed += line + "\n";
      pos = eol;
    }
  }
  EXPECT_EQ(printed, expected);
}

// A leads to B and so to 5. A chain ending in a pattern without a value, an unknown name and a
// cycle each fail in their own way, and X -> Y -> X has to be noticed rather than followed
// forever.
TEST(Literals, LiteralFollowsLocalReferencesToTheValue) {
  Schema scm = schema({{"A", refTo("B")}, {"B", integer(5)}, {"C", any()},
                       {"X", refTo("Y")}, {"Y", refTo("X")}});
  EXPECT_EQ(literal(scm, refTo("A")), Preserve::integer(5));
  EXPECT_EQ(literal(scm, sym("s")), symbol("s"));
  EXPECT_EQ(messageOf<errors::AssertionDefect>([&] { literal(scm, refTo("C")); }),
            "not convertable to a literal: any");
  // Another schema's definition is not looked up, literal or not.
  EXPECT_EQ(messageOf<errors::AssertionDefect>([&] { literal(scm, dotted({"m", "B"})); }),
            "not convertable to a literal: m.B");
  EXPECT_EQ(messageOf<errors::KeyError>([&] { literal(scm, refTo("Nope")); }), "key not found: Nope");
  EXPECT_EQ(messageOf<errors::ValueError>([&] { literal(scm, refTo("X")); }),
            "cyclic definition of X");
}

TEST(Literals, NimLitIsTheLabelSymbolAndRefusesOtherLabels) {
  Schema scm = schema({});
  EXPECT_EQ(toString(nimLit(scm, sym("FooBar"))), "symbol[E](\"FooBar\")");
  EXPECT_EQ(messageOf<errors::AssertionDefect>([&] { nimLit(scm, lit(Preserve::string("x"))); }),
            "no Nim literal for \"x\"");
  EXPECT_EQ(messageOf<errors::AssertionDefect>([&] { nimLit(scm, any()); }),
            "`sn.kind == snkLiteral` any");
}

// The kind test comes first because Nim's "and" stops at a false left side, and reading a field of
// another kind would be an error. Strings use the escaped form here, so the condition stays on one
// line.
TEST(Literals, CompareLiteralTestsKindThenPayload) {
  struct Case {
    Preserve value;
    const char* expected;
  } cases[] = {
      {Preserve::boolean(false), "pr.kind == pkBoolean and pr.bool == false"},
      {Preserve::boolean(true), "pr.kind == pkBoolean and pr.bool == true"},
      {Preserve::float32(1.5f), "pr.kind == pkFloat and pr.float == 1.5'f32"},
      {Preserve::float64(1.5), "pr.kind == pkDouble and pr.double == 1.5'f64"},
      {Preserve::integer(-7), "pr.kind == pkSignedInteger and pr.int == -7'i64"},
      {Preserve::string("a\"b\n"), "pr.kind == pkString and pr.string == \"a\\\"b\\n\""},
      {symbol("a\"b"), "pr.kind == pkSymbol and pr.symbol == \"a\\\"b\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(toString(compareLiteral(ident("pr"), c.value)), c.expected);
  }
  // Both sides test the one element access.
  PNode at = nn(nkBracketExpr, ident("pr"), newIntNode(nkIntLit, 2));
  PNode test = compareLiteral(at, symbol("x"));
  EXPECT_EQ(toString(test), "pr[2].kind == pkSymbol and pr[2].symbol == \"x\"");
  // In each half of the "and", son 1 is the field access and its son 0 the object, son 0 of an
  // infix node being the operator.
  EXPECT_EQ(test->sons()[1]->sons()[1]->sons()[0], at);
  EXPECT_EQ(test->sons()[2]->sons()[1]->sons()[0], at);
}

TEST(Literals, CompareLiteralRefusesKindsWithoutATest) {
  auto cases = refusedEverywhere();
  // A byte string can be built through parsePreserves but has no comparison, so it is refused only
  // here.
  cases.push_back({Preserve::byteString("abc"), "#\"abc\""});
  cases.push_back({Preserve::embeddedValue(), ""});
  for (const auto& [value, text] : cases) {
    const std::string shown = preserves::toString(value);
    SCOPED_TRACE(shown);
    EXPECT_EQ(messageOf<errors::ValueError>([&] { compareLiteral(ident("pr"), value); }),
              "refusing to convert to a literal: " + shown);
  }
}

}  // namespace
