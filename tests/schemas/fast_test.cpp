#include <gtest/gtest.h>

#include <string>

#include "peg/peg.h"
#include "preserves/schemas/fast.h"
#include "read_helpers.h"

namespace preserves::schemas {
namespace {

using namespace testing;

std::string full(peg::EngineMode mode, const std::string& text) {
  peg::EngineModeScope scope(mode);
  try {
    Schema s = parsePreservesSchema(text, kPath);
    std::string out = std::to_string(s->version) + " " + s->embeddedType;
    for (const auto& [name, node] : s->definitions) out += "\n" + name + " = " + toString(node);
    return out;
  } catch (const errors::Error& e) {
    return std::string(e.kind()) + ": " + e.message();
  }
}

bool takenFast(const std::string& text) {
  SchemaObj out;
  return readSchemaFast(text, out);
}

// Texts on the corners of the schema grammar's choices: the fast reader must
// read the ones it takes as the grammar's match does, and hand the others
// over.
TEST(FastSchemaReader, ReadsWhatItTakesAsTheGrammarDoes) {
  const struct {
    std::string text;
    bool fast;
  } cases[] = {
      {"version 1 . A = any . B = 42 . C = =sym . D = #t / 1.5 / -2 / \"s\" / =|q x| .", true},
      {"@skipped\nversion 1 . ;c\nembeddedType Foo.Bar . X = #!Foo .", true},
      {"version 1 . embeddedType #f . embeddedType Cap . X = any .", true},
      {"version 1 . X = @a int / <b @c [string ...]> / C.d / =e .", true},
      {"version 1 . X = / a / b . Y = & @a int & <r> & {k: int} .", true},
      {"version 1 . X = <<rec> <a> @b int> . Y = <<lit> [1 2.5f #\"ab\" #x\"01\"]> .", true},
      {"version 1 . X = <<lit> 1 x> . Z = <a-b int> .", true},
      {"version 1 . Y = <<rec>> int> .", false},
      {"version 1 . X = [a b ...] . Y = [a [b] @c int] . Z = [] . W = [a ...] .", true},
      {"version 1 . X = {a: int b: @c [any ...] 1: bool} . Y = {symbol: any ...:...} .", true},
      {"version 1 . X = #{int} . Y = anyx . Z = intx .", false},
      {"version 1 . Y = <;c\n5 int> . Z = {,a: int, b: int} .", true},
      {"version 1 . X = bytesx .", false},
      {"version01 . X = any .", true},
      {"version 1 . versionX = any .", false},
      {"X = any . version 1 .", true},
      {"version 2 . X = any .", false},
      {"version 1 . embeddedType A . embeddedType B .", false},
      {"version 1 . include \"x.prs\" .", false},
      {"version 1 . X = any . X = int .", false},
      {"version 1 . X = 99999999999999999999 .", false},
      {"version 1 . X = #[AA=A] .", false},
      {"version 1 . X = a / b / <c int", false},
      {"version 1 . X = a / b / <c int .", false},
      {"version 1 . X = <<lit> " + std::string(100, '[') + std::string(100, ']') + "> .", false},
      {"version 1 . X = " + std::string(kFastMaxPatternDepth, '[') + "a" + std::string(kFastMaxPatternDepth, ']') + " .", false},
      {"version 1 . X = [[[[a b ...] b ...] b ...] b ...] .", true},
      // A pattern that begins with a record, alone, or first of several.
      {"version 1 . X = <a @x int> . Y = <a> / <b> . Z = <a> & @b int & <c> . W = <a>/b .", true},
      {"version 1 . X = <a>;c\n/ <b> . Y = <a>\n& [int] . Z = <a<b>> . W = <a[]> .", true},
      {"version 1 . X = <a=b> / c . Y = <a-1x=y> . Z = <foo@x int> / <bar> . W = <a.b> .", true},
      {"version 1 . X = <a/b> / c . Y = <a> & =b / c .", false},
      {"version 1 . X = <a @b <c>> .", false},
      {"version 1 . X = <a int > .", false},
      {"version 1 . X = <a> / .", false},
      {"version 1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(takenFast(c.text), c.fast);
    EXPECT_EQ(full(peg::EngineMode::fast, c.text), full(peg::EngineMode::plain, c.text));
  }
}

}  // namespace
}  // namespace preserves::schemas

namespace preserves::schemas {
namespace {

// Random documents built from the grammar's forms, most of them accepted:
// the fast reader must take most and agree with the plain engine on all.
class Forms {
 public:
  explicit Forms(uint32_t seed, int mostDefinitions = 6, bool lines = false)
      : state_(seed), most_(mostDefinitions), lines_(lines) {}

  std::string document() {
    std::string out = pick(4) == 0 ? "@ skipped line\n" : "";
    out += "version 1 .";
    if (pick(3) == 0) out += space() + "embeddedType " + (pick(2) ? "Cap.Ref" : "#f") + " .";
    int n = 1 + int(pick(uint32_t(most_)));
    for (int i = 0; i < n; ++i) {
      // One clause a line, each of a name of its own, for reading in shares.
      const std::string before = lines_ ? "\n" : space();
      out += before + "D" + std::to_string(lines_ || pick(4) != 0 ? 8 + i : pick(8)) + space() + "=" + space() +
             body() + space() + ".";
    }
    return out;
  }

 private:
  uint32_t state_;
  uint32_t pick(uint32_t n) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % n;
  }
  std::string space() {
    switch (pick(6)) {
      case 0: return "";
      case 1: return "\n";
      case 2: return " ;c\n ";
      default: return " ";
    }
  }
  std::string name() { return std::string(1, static_cast<char>('a' + pick(3))) + (pick(2) ? "1" : ""); }
  std::string atom() {
    static const char* atoms[] = {"1", "-2", "0", "1.5", "2.5f", "1e3", "\"s\"", "\"a\\\"b\"", "#t", "#f",
                                  "#\"b\\x41\"", "#x\"0aff\"", "01", "9223372036854775807"};
    return atoms[pick(14)];
  }
  std::string value(int depth) {
    switch (depth > 2 ? 0 : pick(6)) {
      case 0: return atom();
      case 1: return name();
      case 2: return "[" + value(depth + 1) + " " + value(depth + 1) + "]";
      case 3: return "<" + name() + " " + value(depth + 1) + ">";
      case 4: return "{" + name() + ": " + value(depth + 1) + "}";
      default: return "@" + name() + " " + value(depth + 1);
    }
  }
  std::string simple(int depth) {
    switch (depth > 3 ? pick(4) : pick(13)) {
      case 0: return "any";
      case 1: return pick(2) ? "int" : "symbol";
      case 2: return name() + (pick(3) == 0 ? ".x" : "");
      case 3: return pick(2) ? "=" + name() : atom();
      case 4: return "#!" + simple(depth + 1);
      case 5: return "<<lit>" + space() + value(0) + ">";
      case 6: return "[" + simple(depth + 1) + space() + "...]";
      case 7: return "#{" + simple(depth + 1) + "}";
      case 8: return "{" + simple(depth + 1) + ": " + simple(depth + 1) + " ...:...}";
      default: return pattern(depth + 1);
    }
  }
  std::string named(int depth) { return pick(3) == 0 ? "@" + name() + space() + simple(depth) : pattern(depth); }
  std::string pattern(int depth) {
    if (depth > 3) return simple(depth);
    switch (pick(6)) {
      case 0: {
        std::string out = "<" + (pick(4) == 0 ? "<rec> " + named(depth + 1) : value(1));
        for (uint32_t k = pick(3); k > 0; --k) out += space() + named(depth + 1);
        return out + ">";
      }
      case 1: {
        std::string out = "[";
        for (uint32_t k = pick(3); k > 0; --k) out += named(depth + 1) + space();
        return out + (pick(3) == 0 ? "...]" : "]");
      }
      case 2: {
        std::string out = "{";
        for (uint32_t k = pick(3); k > 0; --k) out += value(1) + ": " + (pick(2) ? simple(depth + 1) : "@x int") + " ";
        return out + "}";
      }
      default: return simple(depth);
    }
  }
  std::string alternative() {
    switch (pick(4)) {
      case 0: return "@" + name() + " " + pattern(1);
      case 1: return "<" + name() + " " + named(1) + ">";
      case 2: return name();
      default: return pick(2) ? atom() : "=" + name();
    }
  }
  std::string body() {
    switch (pick(4)) {
      case 0: {
        std::string out = pick(3) == 0 ? "/ " : "";
        out += alternative();
        for (uint32_t k = 1 + pick(3); k > 0; --k) out += space() + "/" + space() + alternative();
        return out;
      }
      case 1: {
        std::string out = pick(3) == 0 ? "& " : "";
        out += named(1);
        for (uint32_t k = 1 + pick(2); k > 0; --k) out += " & " + named(1);
        return out;
      }
      default: return pattern(0);
    }
  }
  int most_;
  bool lines_;
};

TEST(FastSchemaReader, AgreesWithThePlainEngineOnRandomDocuments) {
  int taken = 0;
  const int count = 1500;
  for (int i = 0; i < count; ++i) {
    std::string text = Forms(static_cast<uint32_t>(i)).document();
    SCOPED_TRACE(text);
    taken += takenFast(text);
    ASSERT_EQ(full(peg::EngineMode::fast, text), full(peg::EngineMode::plain, text));
  }
  EXPECT_GT(taken, count / 3);
}

std::string described(const SchemaObj& s) {
  std::string out = std::to_string(s.version) + " " + s.embeddedType;
  for (const auto& [name, node] : s.definitions) out += "\n" + name + " = " + toString(node);
  return out;
}

// What the reader from the start makes of TEXT, or "handed over".
std::string readAtOnce(const std::string& text) {
  SchemaObj out;
  return readSchemaFast(text, out) ? described(out) : "handed over";
}

// The same, read in shares side by side.
std::string readInShares(const std::string& text, size_t shares, size_t threads) {
  SchemaObj out;
  return readSchemaFastInShares(text, out, shares, threads) ? described(out) : "handed over";
}

// A text read in shares reads as it does from the start, or hands over:
// always where that one does, and wherever a share does not end where the
// next begins, or two shares define one name.
TEST(FastSchemaReader, ReadsInSharesAsFromTheStartOrHandsOver) {
  // `alone`: taken in one share only.
  enum Taken { no, yes, either, alone };
  // More definitions in a share than the room made for it from its size.
  std::string dense = "version 1 .\n";
  for (int i = 0; i < 300; ++i) dense += "d" + std::to_string(i) + "=" + std::to_string(i % 7) + ".\n";
  const struct {
    std::string text;
    Taken taken;
  } cases[] = {
      {"version 1 .\nA = int .\nB = <b @x int> .\nC = [string ...] .\nD = =d / 1 . ;c.\nE = {a: int} .\n"
       "F = #!Cap .\nG = @a int & <g> .\n",
       yes},
      {"@skipped.\nversion 1 .\nembeddedType Cap .\nA = int .\nB = any .\nC = =c .\n", either},
      // Shares after the first read no keyword clauses.
      {"A = int .\nversion 1 .\nembeddedType Cap .\nversion 1 .\ninclude \"x.prs\" .\n", no},
      {"A = int .\nversion 1 .\nembeddedType Cap .\nversion 1 .\nversion 1 .\n", alone},
      {"version 1 .\nA = int .\nB = int .\nC = int .\nA = bool .\n", no},
      // Held twice in shares after the first, which are put in side by side.
      {"version 1 .\nA = int .\nB = int .\nCalledByALongName = int .\nD = int .\nCalledByALongName = bool .\n"
       "E = int .\n",
       no},
      {"version 1 .\nA = int .\nB = <b .\nC = int .\nD = int .\n", no},
      {"version 1 .\nA = int .\nB = int .\nC = int .\nD = " + std::string(kFastMaxPatternDepth, '[') + "a" +
           std::string(kFastMaxPatternDepth, ']') + " .\n",
       no},
      // Lines that look like clauses within a value and after a comment.
      {"version 1 .\nA = <<lit> [x .\nB = int .\nC]> .\nD = any . ;x.\nE = int .\nF = [x ;c.\ny] .\nG = any .\n",
       either},
      {"version 1 .\nA = <a\nb> .\nB = int\n.\nC = int .\nD = any .\n", either},
      // Read from its second line on, A's symbol is a clause and a comment,
      // and ends where A ends.
      {"version 1 .\nA = =|x .\nB = any . ;| .\nC = int .\n", either},
      {dense, yes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string atOnce = readAtOnce(c.text);
    EXPECT_EQ(atOnce == "handed over", c.taken == no);
    for (size_t shares : {1, 2, 3, 5, 8}) {
      for (size_t threads : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(shares) + " shares, " + std::to_string(threads) + " threads");
        const std::string inShares = readInShares(c.text, shares, threads);
        if (c.taken == yes || (c.taken == alone && shares == 1)) {
          EXPECT_EQ(inShares, atOnce);
        } else if (c.taken == no || c.taken == alone) {
          EXPECT_EQ(inShares, "handed over");
        } else if (inShares != "handed over") {
          EXPECT_EQ(inShares, atOnce);
        }
      }
    }
  }
}

TEST(FastSchemaReader, ReadsRandomDocumentsInSharesAsFromTheStart) {
  int taken = 0;
  int takenAtOnce = 0;
  for (uint32_t i = 0; i < 1000; ++i) {
    const std::string text = Forms(i, 12, true).document();
    SCOPED_TRACE(text);
    const std::string atOnce = readAtOnce(text);
    const std::string inShares = readInShares(text, 2 + i % 7, i % 4);
    if (inShares != "handed over") {
      ASSERT_EQ(inShares, atOnce);
      ++taken;
    }
    takenAtOnce += atOnce != "handed over";
  }
  EXPECT_GT(taken, takenAtOnce / 2);
}

// Texts long enough to be read on threads: any failure far into them is the
// one the grammar gives, with its offset.
TEST(FastSchemaReader, LongTextsFailAsTheGrammarDoes) {
  std::string body = "version 1 .\n";
  for (int i = 0; body.size() < 3 * kShareBytes; ++i) {
    body += "D" + std::to_string(i) + " = <d" + std::to_string(i) + " @x int @y [string ...]> / =e" +
            std::to_string(i) + " .\n";
  }
  for (const std::string& tail : {std::string(), std::string("D7 = any .\n"), std::string("Z = <z .\n"),
                                  std::string("version 2 .\n")}) {
    SCOPED_TRACE(tail);
    const std::string text = body + tail;
    EXPECT_EQ(full(peg::EngineMode::fast, text), full(peg::EngineMode::plain, text));
  }
}

}  // namespace
}  // namespace preserves::schemas
