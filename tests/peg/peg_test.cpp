/*
 * Compiles small grammars and runs them on short subjects to pin down how the matching engine
 * behaves. The tests cover the offsets a match reports, the limits of its two stacks, what
 * captures an action receives and when it runs, and the grammars that are refused. Grammars
 * without actions go through compile and run, which take A as the start rule; the others bind
 * their actions to a Grammar first and compile it afterwards. Actions report through a user object
 * passed to peg::match, often a Seen filled by record. One test also compares the engine's fast
 * and plain modes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peg/peg.h"

namespace {

peg::Parser compile(const std::string& rules, peg::GrammarOptions options = {}) {
  peg::Grammar g(options);
  g.rules(rules);
  return g.compile("A");
}

peg::MatchResult run(const peg::Parser& p, std::string_view subject) { return peg::match(p, subject); }

std::string nested(int n, const std::string& open, const std::string& inner, const std::string& close) {
  std::string s;
  for (int i = 0; i < n; ++i) s += open;
  s += inner;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

// Gives the engine's message, or a fixed text when nothing is thrown, so a subject that
// unexpectedly fits fails the comparison with a readable result. The match result itself is
// ignored.
std::string overflowMessage(const peg::Parser& p, std::string_view subject) {
  try {
    run(p, subject);
  } catch (const errors::NPegException& e) {
    return e.what();
  }
  return "no exception";
}

// matchLen is the offset where the match stood when it ended, and matchMax the furthest offset
// that any attempt reached. For "abcd" / "a" on "abcx", the first alternative gets to 3 before
// failing and the second matches one byte, so they are 1 and 3.
struct MatchCase {
  const char* rules;
  const char* subject;
  bool ok;
  int64_t matchLen;
  int64_t matchMax;
};

TEST(PegMatch, MatchesAsTheNotationSays) {
  const MatchCase cases[] = {
      // The first alternative that matches decides the choice for good.
      {R"(A <- (0x61 / 0x61 0x62) END)", "ab", false, 2, 2},
      // Repetition never gives back.
      {R"(A <- 0x61* 0x61)", "aa", false, 2, 2},
      {R"(A <- 0x61* 0x61)", "", false, 0, 0},
      // A failed !e counts the end of e's match.
      {R"(A <- !0x78 ANY)", "x", false, 1, 1},
      {R"(A <- !0x78 ANY)", "y", true, 1, 1},
      {R"(A <- !"xy" ANY)", "xy", false, 2, 2},
      {R"(A <- @0x0A)", "abc", false, 3, 3},
      {R"(A <- @0x0A)", "ab\n", true, 3, 3},
      {R"(A <- @"ab")", "xxab", true, 4, 4},
      {R"(A <- @"ab")", "xxa", false, 3, 3},
      // No END: a prefix suffices.
      {R"(A <- "ab")", "abc", true, 2, 2},
      // One test per byte of a literal.
      {R"(A <- "abc")", "abx", false, 2, 2},
      // Tests inside abandoned alternatives and predicates count.
      {R"(A <- "abcd" / "a")", "abcx", true, 1, 3},
      {R"(A <- &"abc" "a")", "abx", false, 0, 2},
      {R"(A <- &"ab" "a")", "abx", true, 1, 1},
      {R"(A <- "a" END)", "ab", false, 2, 2},
      {R"(A <- {"a"-"c" 0x30-0x39}+ END)", "ab9c", true, 4, 4},
      {R"(A <- Alpha Digit Alnum Xdigit END)", "a1zF", true, 4, 4},
      {R"(A <- B "c"
          B <- "a" "b"?)", "ac", true, 2, 2},
      {R"(A <- ("a" / "b")* "c")", "abbac", true, 5, 5},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string(c.rules) + " on " + c.subject);
    peg::MatchResult r = run(compile(c.rules), c.subject);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.matchLen, c.matchLen);
    EXPECT_EQ(r.matchMax, c.matchMax);
    if (r.ok) {
      EXPECT_GE(r.matchMax, r.matchLen);
    }
  }
}

TEST(PegMatch, RecursesWithoutProcessStack) {
  // Tail calls reuse their entry: 100000 levels of right recursion.
  peg::Parser p = compile(R"(A <- "b" / "a" A)");
  // The depth is far beyond the 1024 return entries, so the match succeeds only if the call at the
  // end of the alternative adds none.
  std::string s(100000, 'a');
  s += 'b';
  EXPECT_TRUE(run(p, s).ok);
}

TEST(PegStacks, ReturnStackHolds1024Entries) {
  // The top call and one entry per level.
  peg::Parser p = compile(R"p(A <- "(" A ")" / "x")p");
  // 1023 levels and the top call fill the 1024 entries exactly. The ")" after the inner A keeps it
  // from being a tail call, so each level does hold an entry.
  EXPECT_TRUE(run(p, nested(1023, "(", "x", ")")).ok);
  EXPECT_EQ(overflowMessage(p, nested(1024, "(", "x", ")")), "return stack overflow, depth>1024");
}

TEST(PegStacks, BacktrackStackHolds1024Entries) {
  // Two choice entries and one return entry per level.
  peg::Parser p = compile(R"p(A <- "(" (A ")" / "y") / "x")p");
  // 512 levels need 512 * 2 = 1024 choice entries, and one level more needs 1026. The return stack
  // holds only 513 entries by then, so it is not the one that overflows.
  EXPECT_TRUE(run(p, nested(512, "(", "x", ")")).ok);
  EXPECT_EQ(overflowMessage(p, nested(513, "(", "x", ")")), "backtrace stack overflow, depth>1024");
}

TEST(PegStacks, ActionTakesSecondReturnEntryOnlyWhenAsked) {
  const char* rules = R"p(A <- "(" A ")" / "x")p";
  for (bool second : {false, true}) {
    SCOPED_TRACE(second);
    peg::Grammar g(peg::GrammarOptions{.actionSecondEntry = second});
    g.rules(rules);
    g.action("A", [](const peg::Captures&, peg::MatchState&, void*) { return true; });
    peg::Parser p = g.compile("A");
    // With the second entry every call of A costs two: 511 levels and the top call make 512 * 2 =
    // 1024. Without it the limit stays at 1023, as for a rule with no action.
    int limit = second ? 511 : 1023;
    EXPECT_TRUE(run(p, nested(limit, "(", "x", ")")).ok);
    EXPECT_EQ(overflowMessage(p, nested(limit + 1, "(", "x", ")")), "return stack overflow, depth>1024");
  }
}

TEST(PegStacks, SingleByteRepetitionsTakeNoEntry) {
  peg::Parser p = compile(R"(A <- "x"* {"a" "b"}? !"q" &"y" "y")");
  // 5000 repetitions would overflow a stack of 1024 entries if each one, or even one in four, left
  // an entry behind.
  EXPECT_TRUE(run(p, std::string(5000, 'x') + "ay").ok);
}

// Holds one list per action call, in the order the calls ran. Each pair is a capture's start
// offset and its text, copied into a string so that it doesn't depend on the subject staying
// alive.
struct Seen {
  std::vector<std::vector<std::pair<int64_t, std::string>>> calls;
};

// Index 0 is the whole text the rule matched, so even a rule without captures of its own records
// one pair. Returning true lets the rule succeed.
bool record(const peg::Captures& c, peg::MatchState&, Seen& seen) {
  std::vector<std::pair<int64_t, std::string>> got;
  for (size_t i = 0; i < c.len(); ++i) got.emplace_back(c[static_cast<int64_t>(i)].si, std::string(c[static_cast<int64_t>(i)].s));
  seen.calls.push_back(got);
  return true;
}

TEST(PegCaptures, ActionGetsItsTextThenValueCapturesInOrderOfStart) {
  peg::Grammar g;
  g.rules(R"(A <- "-" >"a" >(>"b" "c") B
             B <- >"d" "e")");
  g.action<Seen>("A", record);
  g.action<Seen>("B", record);
  Seen seen;
  peg::MatchResult r = peg::match(g.compile("A"), "-abcde", &seen);
  ASSERT_TRUE(r.ok);
  using V = std::vector<std::pair<int64_t, std::string>>;
  ASSERT_EQ(seen.calls.size(), 2u);
  // B runs first and takes its own capture; A never sees it.
  EXPECT_EQ(seen.calls[0], (V{{4, "de"}, {4, "d"}}));
  // "bc" and the "b" nested in it both start at 2, and the outer capture comes first.
  EXPECT_EQ(seen.calls[1], (V{{0, "-abcde"}, {1, "a"}, {2, "bc"}, {2, "b"}}));
  // Both rules have actions, which take their captures, so none are left for the result.
  EXPECT_TRUE(r.captures.empty());
}

TEST(PegCaptures, CapturesOutsideActionsAreHandedBack) {
  peg::MatchResult r = run(compile(R"(A <- >"a" >(>"b") "c")"), "abc");
  ASSERT_TRUE(r.ok);
  // No action means no entry for the whole text either: the list starts with "a" and not with
  // "abc". The nested "b" follows its outer capture here too.
  ASSERT_EQ(r.captures.size(), 3u);
  EXPECT_EQ(r.captures[0].s, "a");
  EXPECT_EQ(r.captures[1].s, "b");
  EXPECT_EQ(r.captures[1].len, 1);
  EXPECT_EQ(r.captures[2].si, 1);
}

TEST(PegCaptures, AbandonedAlternativeDropsCapturesButItsActionsHaveRun) {
  peg::Grammar g;
  g.rules(R"(A <- X "z" / X >"y"
             X <- >"x")");
  Seen seen;
  g.action<Seen>("X", record);
  g.action<Seen>("A", record);
  ASSERT_TRUE(peg::match(g.compile("A"), "xy", &seen).ok);
  using V = std::vector<std::pair<int64_t, std::string>>;
  // X runs once in the alternative that fails at "z" and again in the one that matches. An
  // action's effects are not undone by back-tracking, so it must tolerate being called for text
  // that is later abandoned.
  ASSERT_EQ(seen.calls.size(), 3u);
  EXPECT_EQ(seen.calls[0], (V{{0, "x"}, {0, "x"}}));
  EXPECT_EQ(seen.calls[1], (V{{0, "x"}, {0, "x"}}));
  EXPECT_EQ(seen.calls[2], (V{{0, "xy"}, {1, "y"}}));
}

TEST(PegCaptures, IndexBeyondTheListRaises) {
  peg::Grammar g;
  g.rules(R"(A <- "a")");
  // The rule captures nothing, so index 0 is the only valid one, and the exception raised inside
  // the action reaches the caller of the match.
  g.action("A", [](const peg::Captures& c, peg::MatchState&, void*) { return c[1].s.empty(); });
  try {
    run(g.compile("A"), "a");
    FAIL() << "no exception";
  } catch (const errors::NPegException& e) {
    EXPECT_STREQ(e.what(), "Capture out of range, 1 is not in [0..0]");
  }
}

TEST(PegActions, FalseFailsTheRuleAtItsEnd) {
  peg::Grammar g;
  g.rules(R"(A <- B / "a" "b" "c"
             B <- "ab")");
  // Returning false makes B fail as if its text had not matched, so A goes back to offset 0 and
  // takes its second alternative.
  g.action("B", [](const peg::Captures&, peg::MatchState&, void*) { return false; });
  peg::MatchResult r = run(g.compile("A"), "abc");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.matchLen, 3);
  peg::MatchResult alone = run(g.compile("B"), "abc");
  EXPECT_FALSE(alone.ok);
  // B's text had matched up to offset 2 before its action refused it, and the furthest offset
  // still shows that.
  EXPECT_EQ(alone.matchMax, 2);
}

TEST(PegActions, ExceptionsPassThrough) {
  peg::Grammar g;
  g.rules(R"(A <- "a")");
  // The return type is spelled out because a body that only throws would be deduced as returning
  // void.
  g.action("A", [](const peg::Captures&, peg::MatchState&, void*) -> bool { throw errors::ValueError("boom"); });
  EXPECT_THROW(run(g.compile("A"), "a"), errors::ValueError);
}

TEST(PegActions, ActionMayRunAnotherMatch) {
  static const peg::Parser inner = compile(R"(A <- "x"+ END)");
  peg::Grammar g;
  g.rules(R"(A <- "<" >(@">")
             )");
  std::vector<bool> results;
  g.action<std::vector<bool>>("A", [](const peg::Captures& c, peg::MatchState&, std::vector<bool>& out) {
    // The search captures up to and including the ">", so the last byte is cut off: "<xxx>" gives
    // "xxx>" and then "xxx".
    std::string_view body = c[1].s.substr(0, c[1].s.size() - 1);
    out.push_back(peg::match(inner, body).ok);
    // Returns true whatever the inner match gave, so both outer matches succeed and only the
    // results list shows the difference.
    return true;
  });
  peg::Parser p = g.compile("A");
  ASSERT_TRUE(peg::match(p, "<xxx>", &results).ok);
  ASSERT_TRUE(peg::match(p, "<xyx>", &results).ok);
  EXPECT_EQ(results, (std::vector<bool>{true, false}));
}

TEST(PegActions, InlineStepRunsWithNoCaptures) {
  peg::Grammar g;
  g.rules(R"(A <- "a" %mark "b" / "a" "c")");
  int marks = 0;
  g.step<int>("mark", [](const peg::Captures& c, peg::MatchState&, int& n) {
    ++n;
    return c.len() == 0;
  });
  EXPECT_TRUE(peg::match(g.compile("A"), "ac", &marks).ok);
  // The step runs as soon as it is reached, after "a" and before "b" fails. The second alternative
  // doesn't contain it, so the count stays at 1.
  EXPECT_EQ(marks, 1);
}

// Both ways of matching on a grammar that keeps the failures of S: each
// level of T tries its items as S first, which fails only at the innermost
// level. The same results, offsets, actions and stack failures.
TEST(PegKeptFailures, TheFastWayMatchesAsThePlainWay) {
  peg::Grammar g;
  g.rules(R"p(A <- (S "!" / T) END / S
              T <- "[" (I " ")* ("]" / "..]")
              I <- S / T / ">" N
              S <- "#" S / N / "[" S " ..." "]"
              N <- >"a" / "b")p");
  g.action<Seen>("N", record);
  g.action<Seen>("T", record);
  g.keepFailures("S");
  peg::Parser p = g.compile("A");
  // Folds the flags and offsets, or the overflow message, together with each recorded action call
  // into one string, so a single comparison covers them all. The calls are added after the catch
  // block so that actions run before an overflow count too.
  auto outcome = [&](peg::EngineMode mode, const std::string& subject) {
    peg::EngineModeScope scope(mode);
    Seen seen;
    std::string out;
    try {
      peg::MatchResult r = peg::match(p, subject, &seen);
      out = std::to_string(r.ok) + " " + std::to_string(r.matchLen) + " " + std::to_string(r.matchMax);
    } catch (const errors::NPegException& e) {
      out = e.what();
    }
    for (const auto& call : seen.calls) {
      out += ";";
      for (const auto& [si, text] : call) out += " " + std::to_string(si) + ":" + text;
    }
    return out;
  };
  auto tuples = [](int n, const std::string& inner) { return nested(n, "[", inner, " ]"); };
  auto overflows = [&](const std::string& subject) {
    return outcome(peg::EngineMode::plain, subject).find("overflow") != std::string::npos;
  };
  int lo = 1, hi = 2048;  // the plain way reads lo levels and overflows at hi
  ASSERT_FALSE(overflows(tuples(lo, "a")));
  ASSERT_TRUE(overflows(tuples(hi, "a")));
  // Bisects for the limit instead of fixing it in the test. The two assertions set up what the
  // loop keeps true, that lo levels fit and hi levels overflow, and it ends with hi = lo + 1, so
  // lo is the deepest that fits.
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    (overflows(tuples(mid, "a")) ? hi : lo) = mid;
  }
  std::vector<std::string> subjects = {
      "[a ]", "[[a ...] ]", "[[a b ]", "[#[a ...] ..]", "[[a ] >a ]", "[#b ]", "[[#a ...] [#[a ..] ]",
      "[[a ...] ...", "[[a ...] ...]!",
  };
  // Takes shallow depths, a middle one, and both sides of the limit, where a difference of a
  // single stack entry between the modes would show.
  for (int n : {2, 3, 10, lo / 2, lo - 1, lo, hi, hi + 1}) {
    subjects.push_back(tuples(n, "a"));
    subjects.push_back(tuples(n, "[a ..."));       // fails at the end
    subjects.push_back(tuples(n, "#[a ...] ..]"));  // kept failures inside seq-ofs
  }
  for (const std::string& subject : subjects) {
    SCOPED_TRACE(subject.substr(0, 40));
    EXPECT_EQ(outcome(peg::EngineMode::fast, subject), outcome(peg::EngineMode::plain, subject));
  }
}

TEST(PegGrammar, RefusesMalformedGrammars) {
  const char* bad[] = {
      "A <- B",           // undefined rule
      "A <- \"a",         // unterminated literal
      "A <- (\"a\"",      // unclosed group
      "A <- \"a\"*  * )", // stray parenthesis
      "A <- \"\"*",       // a loop that can match nothing
      "A <- %nobody",     // unbound step
      "A <- 0x4",         // short hex byte
  };
  for (const char* rules : bad) {
    SCOPED_TRACE(rules);
    // Covers both steps, since compile adds the rules and builds the parser: it doesn't matter
    // which of the two finds the mistake.
    EXPECT_THROW(compile(rules), errors::AssertionDefect);
  }
  peg::Grammar g;
  g.rules("A <- \"a\"");
  // A second definition of a rule is refused as soon as it is added, without waiting for the
  // grammar to be compiled.
  EXPECT_THROW(g.rules("A <- \"b\""), errors::AssertionDefect);
}

}  // namespace
