#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preserves/parse/parse.h"
#include "preserves/parse/value_grammar.h"

namespace preserves {
namespace {

// A grammar that embeds the value rules without their actions, the way the
// schema grammar does, and records what its own action receives.
struct Seen {
  std::vector<std::string> captures;
};

const peg::Parser& embedding() {
  static const peg::Parser parser = [] {
    peg::Grammar g;
    g.rules("Top <- Lit END\nLit <- \"=\" Value");
    addValueRules(g, false);
    g.action<Seen>("Lit", [](const peg::Captures& c, peg::MatchState&, Seen& seen) {
      for (size_t i = 1; i < c.len(); ++i) seen.captures.emplace_back(c[static_cast<int64_t>(i)].s);
      return true;
    });
    return g.compile("Top");
  }();
  return parser;
}

TEST(ValueGrammar, WithoutActionsOnlyRecognisesAndCaptures) {
  Seen seen;
  ASSERT_TRUE(peg::match(embedding(), "=[#\"ab\" 2.5f @x #x\"01\" #[AQ] 9223372036854775808]", &seen).ok);
  EXPECT_EQ(seen.captures, (std::vector<std::string>{"\"ab\"", "ab", "2.5", "01", "AQ"}));
  for (const char* refused : {"=", "=[", "={1 2}", "=@a", "=1 2"}) {
    SCOPED_TRACE(refused);
    Seen none;
    EXPECT_FALSE(peg::match(embedding(), refused, &none).ok);
  }
}

TEST(ValueGrammar, WithoutActionsNestsOneReturnEntryLessPerCompound) {
  // What the embedding grammar's match gives: "" when it matches, else the
  // engine's message.
  auto outcome = [](int n, const char* open, const char* close) -> std::string {
    std::string text = "=";
    for (int i = 0; i < n; ++i) text += open;
    text += "1";
    for (int i = 0; i < n; ++i) text += close;
    Seen seen;
    try {
      return peg::match(embedding(), text, &seen).ok ? "" : "no match";
    } catch (const errors::NPegException& e) {
      return e.what();
    }
  };
  // Records as labels hold two return entries per level here (three in the
  // text reader); Top, Lit and the innermost Value, Atom, Float and
  // FloatNumber take six more: 509 * 2 + 6 = 1024.
  EXPECT_EQ(outcome(509, "<", ">"), "");
  EXPECT_EQ(outcome(510, "<", ">"), "return stack overflow, depth>1024");
  // Sequences hold three return entries but four back-track entries per
  // level, so the back-track stack runs out first: 255 * 4 + 3 = 1023.
  EXPECT_EQ(outcome(255, "[", "]"), "");
  EXPECT_EQ(outcome(256, "[", "]"), "backtrace stack overflow, depth>1024");
  // The text reader reads fewer levels of the same text.
  EXPECT_EQ(outcome(340, "<", ">"), "");
  EXPECT_THROW(parsePreserves(std::string(340, '<') + "1" + std::string(340, '>')), errors::NPegException);
  EXPECT_NO_THROW(parsePreserves(std::string(339, '<') + "1" + std::string(339, '>')));
}

}  // namespace
}  // namespace preserves
