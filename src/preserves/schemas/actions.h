// The schema grammar's actions. Each builds at most one node from its
// rule's captures and the nodes that inner rules left on the node stack,
// and pushes it stamped with the offset where its rule began.
#pragma once

#include "peg/peg.h"
#include "preserves/schemas/parse_state.h"

namespace preserves::schemas {

using ActionFn = bool (*)(const peg::Captures&, ParseState&);

// Clauses.
bool versionClauseAction(const peg::Captures& c, ParseState& p);
bool embeddedTypeClauseAction(const peg::Captures& c, ParseState& p);
bool includeClauseAction(const peg::Captures& c, ParseState& p);
bool definitionAction(const peg::Captures& c, ParseState& p);

// Or-patterns and their alternatives.
bool orPatternAction(const peg::Captures& c, ParseState& p);
bool altNamedAction(const peg::Captures& c, ParseState& p);
bool altRecordAction(const peg::Captures& c, ParseState& p);
bool altRefAction(const peg::Captures& c, ParseState& p);
bool altLiteralAction(const peg::Captures& c, ParseState& p);

// Patterns.
bool refAction(const peg::Captures& c, ParseState& p);
bool anyPatternAction(const peg::Captures& c, ParseState& p);
bool atomKindPatternAction(const peg::Captures& c, ParseState& p);
bool embeddedPatternAction(const peg::Captures& c, ParseState& p);
bool literalPatternAction(const peg::Captures& c, ParseState& p);
bool seqOfPatternAction(const peg::Captures& c, ParseState& p);
bool setOfPatternAction(const peg::Captures& c, ParseState& p);
bool dictOfPatternAction(const peg::Captures& c, ParseState& p);
bool recordPatternAction(const peg::Captures& c, ParseState& p);
bool namedPatternAction(const peg::Captures& c, ParseState& p);
bool namedSimplePatternAction(const peg::Captures& c, ParseState& p);
bool labelValueAction(const peg::Captures& c, ParseState& p);
bool tuplePatternAction(const peg::Captures& c, ParseState& p);
bool variableTuplePatternAction(const peg::Captures& c, ParseState& p);
bool dictionaryPatternAction(const peg::Captures& c, ParseState& p);
bool andPatternAction(const peg::Captures& c, ParseState& p);

// Runs the schema grammar over `text` with `p` as every action's state;
// ValueError "failed to parse PATH:\nTEXT-BEFORE-FURTHEST-OFFSET" when it
// does not match.
void match(std::string_view text, ParseState& p);

// The compiled schema grammar.
const peg::Parser& schemaParser();

// Nested includes deeper than this end the reading, as a backstop to the
// cycle check.
inline constexpr int kMaxIncludeDepth = 64;

}  // namespace preserves::schemas
