// libFuzzer target that runs every input through the fast and the plain
// ways of matching and requires the same outcome from both: the same value
// or schema, or the same failure with the same message (which carries the
// furthest offset reached). Three readers are compared: the grammar engine
// alone on the value grammar (match, length, furthest offset, stack
// failures), the text reader and the schema reader (each with a fast path
// of its own), includes within a scratch folder among them, and the schema
// grammar on the engine alone, where the fast way keeps failures. The schema
// reader's fast path read in shares side by side must read a text as it
// does from the start, or hand it over.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "errors/errors.h"
#include "peg/peg.h"
#include "preserves/parse/parse.h"
#include "preserves/parse/value_grammar.h"
#include "preserves/schemas/actions.h"
#include "preserves/schemas/fast.h"
#include "preserves/schemas/schemas.h"
#include "scratch.h"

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
  if (outcome(peg::EngineMode::fast, read) != outcome(peg::EngineMode::plain, read))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::makeScratch(
      "fuzz_engines",
      {{"main.prs", "version 1 . M = int ."},
       {"inc.prs", "I = <i @x int> . J = =j / =k ."},
       {"sub/other.prs", "embeddedType Cap . O = [string ...] . include \"../inc.prs\" ."},
       {"plain", "version 1 . P = {a: int} ."},
       {"loop.prs", "L = any . include \"loop.prs\" ."},
       {"broken.prs", "B = <b"},
       {"dup.prs", "M = any ."}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  same([&] {
    peg::MatchResult r = peg::match(valueGrammar(), text);
    std::string out =
        std::to_string(r.ok) + " " + std::to_string(r.matchLen) + " " + std::to_string(r.matchMax);
    for (const peg::Capture& c : r.captures)
      out += " " + std::to_string(c.si) + ":" + std::to_string(c.len) + ":" + std::string(c.s);
    return out;
  });
  same([&] { return preserves::toString(preserves::parsePreserves(text)); });
  if (!fuzzing::leavesScratch(text)) {
    auto describe = [](const preserves::schemas::Schema& s) {
      std::string out = std::to_string(s->version) + " " + s->embeddedType;
      for (const auto& [name, node] : s->definitions)
        out += "\n" + name + " = " + preserves::schemas::toString(node);
      return out;
    };
    const std::string mainPath = fuzzing::mainSchemaPath();
    {
      // Read in shares, a text reads as from the start, or hands over.
      preserves::schemas::FileIdentity identity;
      const bool hasIdentity = preserves::schemas::fileIdentity(mainPath, identity);
      auto atOnce = std::make_shared<preserves::schemas::SchemaObj>();
      auto inShares = std::make_shared<preserves::schemas::SchemaObj>();
      const bool taken = preserves::schemas::readSchemaFast(text, *atOnce, mainPath, hasIdentity, identity);
      const size_t shares = 2 + size % 5;
      if (preserves::schemas::readSchemaFastInShares(text, *inShares, shares, size % 3, mainPath, hasIdentity,
                                                     identity) &&
          (!taken || describe(atOnce) != describe(inShares))) {
        __builtin_trap();
      }
    }
    same([&] { return describe(preserves::schemas::parsePreservesSchema(text, mainPath)); });
    same([&] {
      preserves::schemas::ParseState p;
      p.filepath = mainPath;
      p.schema = std::make_shared<preserves::schemas::SchemaObj>();
      p.hasIdentity = preserves::schemas::fileIdentity(p.filepath, p.identity);
      preserves::schemas::match(text, p);
      return describe(p.schema);
    });
  }
  return 0;
}
