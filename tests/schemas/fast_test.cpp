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
      {"version 1 . X = " + std::string(40, '[') + "a" + std::string(40, ']') + " .", false},
      {"version 1 . X = [[[[a b ...] b ...] b ...] b ...] .", true},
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
