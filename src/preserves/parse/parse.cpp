#include "preserves/parse/parse.h"

#include "peg/peg.h"
#include "preserves/parse/fast.h"
#include "preserves/parse/value_grammar.h"

namespace preserves {

namespace {

const peg::Parser& pegParser() {
  static const peg::Parser parser = [] {
    // The text grammar gives each rule with an action a second return entry,
    // which the nesting limits of the text syntax count on.
    peg::Grammar g(peg::GrammarOptions{.actionSecondEntry = true});
    g.rules("Document <- Value Whitespace END");
    addValueRules(g, true);
    return g.compile("Document");
  }();
  return parser;
}

}  // namespace

Preserve parsePreserves(std::string_view text) {
  ParseStack stack;
  if (peg::engineMode() == peg::EngineMode::fast) {
    if (readFast(text, stack)) return std::move(stack.back().value);
    stack.clear();
  }
  peg::MatchResult r = peg::match(pegParser(), text, &stack);
  if (!r.ok) {
    throw errors::ValueError("failed to parse Preserves:\n" + std::string(text.substr(static_cast<size_t>(r.matchMax))));
  }
  if (stack.size() != 1) throw errors::AssertionDefect("the text reader left " + std::to_string(stack.size()) + " values");
  return std::move(stack.back().value);
}

}  // namespace preserves
