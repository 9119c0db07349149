// libFuzzer target that runs every input through the fast and the plain
// ways of matching and requires the same outcome from both: the same value
// or schema, or the same failure with the same message (which carries the
// furthest offset reached). Three readers are compared: the grammar engine
// alone on the value grammar (match, length, furthest offset, stack
// failures), the text reader (which has a fast path of its own) and the
// schema reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "errors/errors.h"
#include "peg/peg.h"
#include "preserves/parse/parse.h"
#include "preserves/parse/value_grammar.h"
#include "preserves/schemas/schemas.h"

namespace {

const peg::Parser& valueGrammar() {
  static const peg::Parser parser = [] {
    peg::Grammar g(peg::GrammarOptions{.actionSecondEntry = false});
    g.rules("Document <- Value Whitespace END");
    preserves::addValueRules(g, false);
    return g.compile("Document");
  }();
  return parser;
}

template <class F>
std::string outcome(peg::EngineMode mode, F read) {
  peg::EngineModeScope scope(mode);
  try {
    return "ok " + read();
  } catch (const errors::Error& e) {
    return std::string(e.kind()) + ": " + e.message();
  }
}

template <class F>
void same(F read) {
  if (outcome(peg::EngineMode::fast, read) != outcome(peg::EngineMode::plain, read)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  same([&] {
    peg::MatchResult r = peg::match(valueGrammar(), text);
    std::string out = std::to_string(r.ok) + " " + std::to_string(r.matchLen) + " " + std::to_string(r.matchMax);
    for (const peg::Capture& c : r.captures) out += " " + std::to_string(c.si) + ":" + std::to_string(c.len) + ":" + std::string(c.s);
    return out;
  });
  same([&] { return preserves::toString(preserves::parsePreserves(text)); });
  // Includes would read files; the schema fuzzer covers them.
  if (text.find("include") == std::string_view::npos) {
    same([&] {
      preserves::schemas::Schema s = preserves::schemas::parsePreservesSchema(text, "/fuzz/main.prs");
      std::string out = std::to_string(s->version) + " " + s->embeddedType;
      for (const auto& [name, node] : s->definitions) out += "\n" + name + " = " + preserves::schemas::toString(node);
      return out;
    });
  }
  return 0;
}
