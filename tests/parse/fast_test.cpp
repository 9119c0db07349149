/*
 * Reads the same texts through the fast and the plain engine mode and requires equal outcomes,
 * where an outcome is the printed value or the error's kind and message. Equal outcomes alone
 * would not show which reader did the work, so readFast is also asked directly whether it takes a
 * text. The texts come from hand-picked tables, from nesting built up around fixed depths, and
 * from a seeded generator whose runs can be repeated.
 */
#include <gtest/gtest.h>

#include <string>

#include "errors/errors.h"
#include "peg/peg.h"
#include "preserves/parse/fast.h"
#include "preserves/parse/parse.h"

namespace preserves {
namespace {

// Failures become text too, so a rejected input is compared as strictly as one that is read. Only
// errors::Error is turned into text; another exception fails the test.
std::string outcome(peg::EngineMode mode, const std::string& text) {
  peg::EngineModeScope scope(mode);
  try {
    return toString(parsePreserves(text));
  } catch (const errors::Error& e) {
    return std::string(e.kind()) + ": " + e.message();
  }
}

bool takenFast(const std::string& text) {
  ParseStack stack;
  return readFast(text, stack);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Texts on the corners of the grammar's choices: the fast reader must read
// the ones it takes as the plain engine does, and hand the others over.
TEST(FastReader, ReadsWhatItTakesAsThePlainEngineDoes) {
  // The last rows pin what counts towards kFastMaxDepth: brackets count one each, an annotated
  // value counts one more than its annotations, and 5000 comments in a row count nothing.
  const struct {
    std::string text;
    bool fast;
  } cases[] = {
      {"[01 -0 1.5e 1.5f 1e5f 2e+3 .5 1.x]", true},
      {"{\"a\": [1, 2.5, -3e+7, 0.1e-2, \"x\\u00e9\\n\\q\"], \"b\": {\"c\": true}}", true},
      {"[#t#f #tx #\"\\x41\\n\" #x\" 0a ff \" #[AQID] #[] #{a b a}]", true},
      {"[|a\\x41b\\|c| |\\q| |\xC3\xA9| a-b+c sym\xC3\xA9 \xE2\x82\xAC]", true},
      {"[;c\n@a @b c #!#!d #=#x\"81\" <r @z f>]", true},
      {"{a: 1 b: 2 a: 3}", true},
      {"<a ;c\n>", false},
      {"[1 2", false},
      {"-", false},
      {"\"a\x01\"", false},
      {"[9223372036854775808]", false},
      {"#[AB=C]", false},
      {"#=#x\"\"", false},
      {"|a\xC3|", false},
      {"abc\xE0", false},
      {"{a 1}", false},
      {repeat("[", kFastMaxDepth) + repeat("]", kFastMaxDepth), true},
      {repeat("[", kFastMaxDepth + 1) + repeat("]", kFastMaxDepth + 1), false},
      {repeat("@a ", kFastMaxDepth - 1) + "1", true},
      {repeat("@a ", kFastMaxDepth) + "1", false},
      {repeat(";c\n", 5000) + "1", true},
      {repeat("[", 300) + repeat("]", 300), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(takenFast(c.text), c.fast);
    EXPECT_EQ(outcome(peg::EngineMode::fast, c.text), outcome(peg::EngineMode::plain, c.text));
  }
}

}  // namespace
}  // namespace preserves

namespace preserves {
namespace {

// Around every nesting limit of the text reader both ways of matching read
// the same levels and fail with the same message one level deeper.
TEST(EngineModes, ReachTheStackLimitsAtTheSameDepths) {
  // `deepest` is the largest number of openings that still reads. Braces appear twice, to nest
  // once through the value and once through the key.
  const struct {
    const char* open;
    const char* close;
    int deepest;
  } cases[] = {
      {"[", "]", 254}, {"{a: ", "}", 254}, {"{", ": 1}", 254}, {"<", ">", 339},
      {"<a ", ">", 339}, {"#{", "}", 339}, {"#!", "", 509}, {"@a ", "", 1018},
  };
  for (const auto& c : cases) {
    // For "[" this tries 252 to 256: the first three must read, 255 and 256 must fail.
    for (int depth = c.deepest - 2; depth <= c.deepest + 2; ++depth) {
      std::string text = repeat(c.open, depth) + "1" + repeat(c.close, depth);
      SCOPED_TRACE(std::string(c.open) + " " + std::to_string(depth));
      std::string fast = outcome(peg::EngineMode::fast, text);
      EXPECT_EQ(fast, outcome(peg::EngineMode::plain, text));
      // rfind from position 0 matches only at the start, so this asks whether the outcome is that
      // error.
      EXPECT_EQ(fast.rfind("NPegException", 0) == 0, depth > c.deepest);
    }
  }
}

}  // namespace
}  // namespace preserves

namespace preserves {
namespace {

// Random texts of every construct, most of them read: the fast reader must
// take most and agree with the plain engine on all.
std::string randomValue(uint32_t& state, int depth) {
  // Steps the state shared by the whole recursion, wrapping at 32 bits, and drops the low 8 bits,
  // which repeat soonest in such a generator. From seed 0 the state becomes 1013904223, and
  // pick(6) gives 3960563 % 6 = 5, a tab.
  auto pick = [&](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  // The picks below use the literal sizes 20 and 6, which must follow these two tables.
  static const char* atoms[] = {"1",    "-0",        "01",     "1.5",     "2.5f",      "-3e+7",
                                "1e5f", "\"s\\n\"",  "\"\\u00e9\"", "#t",   "#f",        "sym",
                                "a-b",  "|q\\|x|",   "#\"b\\x41\"", "#x\"0a ff\"", "#[AQID]", "\xC3\xA9t",
                                "1.x",  "9223372036854775807"};
  static const char* spaces[] = {"", " ", ",", "\n", " ;c\n", "\t"};
  std::string sp = spaces[pick(6)];
  // Ends the recursion: at most five constructs nest.
  if (depth > 4) return sp + atoms[pick(20)];
  switch (pick(9)) {
    case 0: return sp + "[" + randomValue(state, depth + 1) + " " + randomValue(state, depth + 1) + "]";
    case 1: return sp + "<" + randomValue(state, depth + 1) + " " + randomValue(state, depth + 1) + ">";
    case 2: return sp + "{" + randomValue(state, depth + 1) + ": " + randomValue(state, depth + 1) + "}";
    case 3: return sp + "#{" + randomValue(state, depth + 1) + " " + randomValue(state, depth + 1) + "}";
    case 4: return sp + "@" + randomValue(state, depth + 1) + " " + randomValue(state, depth + 1);
    case 5: return sp + "#!" + randomValue(state, depth + 1);
    default: return sp + atoms[pick(20)];
  }
}

TEST(FastReader, AgreesWithThePlainEngineOnRandomTexts) {
  int taken = 0;
  const int count = 3000;
  for (int i = 0; i < count; ++i) {
    uint32_t state = static_cast<uint32_t>(i);
    std::string text = randomValue(state, 0);
    SCOPED_TRACE(text);
    taken += takenFast(text);
    ASSERT_EQ(outcome(peg::EngineMode::fast, text), outcome(peg::EngineMode::plain, text));
  }
  EXPECT_GT(taken, count / 2);
}

}  // namespace
}  // namespace preserves
