// The schema grammar. Spacing stands only where a rule names it, and the
// keywords and atom words are plain prefixes with no test of what follows:
// both are part of the accepted language, not slips.
#include "errors/errors.h"
#include "preserves/parse/value_grammar.h"
#include "preserves/schemas/actions.h"
#include "preserves/schemas/fast.h"

namespace preserves::schemas {

namespace {

// Turns the text of a schema document into a SchemaObj and accepts it only with version 1.
// parsePreservesSchema sets up one ParseState and, in the engine's fast mode, tries the
// hand-written readers first, on several threads if the text is large enough and then on one. If
// none of them succeeds, match runs the grammar below, whose actions build into the schema that
// the ParseState holds. Each fast attempt fills a SchemaObj of its own, so a failed one leaves
// nothing behind in that schema. The compiled grammar is built on first use and then shared.
constexpr const char* kSchemaRules = R"(
SchemaDocument <- SkippedAtLine? Spacing (Clause Spacing)+ END
SkippedAtLine <- "@" @0x0A
Spacing <- ({0x09-0x0D 0x20} / ";" @0x0A)*
Clause <- (VersionClause / EmbeddedTypeClause / IncludeClause / Definition) Spacing "."
VersionClause <- "version" Spacing >Digit*
EmbeddedTypeClause <- "embeddedType" Spacing >("#f" / Ref)
IncludeClause <- "include" Spacing (>Alnum+ / 0x22 >@0x22)
Definition <- >Identifier Spacing "=" Spacing (OrPattern / AndPattern / Pattern)
Identifier <- Alpha Alnum*
Ref <- >(Alpha Alnum*) ("." >Alnum*)*

OrPattern <- ("/" Spacing)? AltPattern Spacing "/" Spacing AltPattern (Spacing "/" Spacing AltPattern)*
AltPattern <- AltNamed / AltRecord / AltRef / AltLiteral
AltNamed <- "@" >Identifier Spacing Pattern
AltRecord <- "<" >Identifier (Spacing NamedPattern)* ">"
AltRef <- Ref
AltLiteral <- >Boolean / >Float / >Double / >SignedInteger / >String / "=" >Symbol
AndPattern <- ("&" Spacing)? NamedPattern Spacing "&" Spacing NamedPattern (Spacing "&" Spacing NamedPattern)*

Pattern <- SimplePattern / CompoundPattern
SimplePattern <- AnyPattern / AtomKindPattern / EmbeddedPattern / LiteralPattern / SeqOfPattern / SetOfPattern / DictOfPattern / Ref
AnyPattern <- "any"
AtomKindPattern <- "bool" / "float" / "double" / "int" / "string" / "bytes" / "symbol"
EmbeddedPattern <- "#!" SimplePattern
LiteralPattern <- "=" >Symbol / "<<lit>" >Value ">" / >NonSymbolAtom
NonSymbolAtom <- Boolean / Float / Double / SignedInteger / String / ByteString
SeqOfPattern <- "[" Spacing SimplePattern Spacing "..." Spacing "]"
SetOfPattern <- "#{" SimplePattern "}"
DictOfPattern <- "{" Spacing SimplePattern Spacing ":" Spacing SimplePattern Spacing "...:..." Spacing "}"

CompoundPattern <- RecordPattern / TuplePattern / DictionaryPattern

# The label form is not tried again over a text that begins "<<rec>" and
# has a field after it: its label would be <rec> and its fields those the
# "<<rec>" form just failed on, so it would fail the same way. Trying it
# anyway doubles the work at every nesting level.
RecordPattern <- "<<rec>" Spacing NamedPattern (Spacing NamedPattern)* ">" / "<" !("<rec>" !">") >LabelValue (Spacing NamedPattern)* ">"
NamedPattern <- "@" >Identifier Spacing SimplePattern / SimplePattern / CompoundPattern
NamedSimplePattern <- "@" >Identifier Spacing SimplePattern / SimplePattern
LabelValue <- Value

# A tuple and a variable tuple share their beginning, which is read once;
# the captured "..." tells the action which one it was. Reading it twice
# would double the work at every nesting level.
TuplePattern <- "[" Spacing (NamedPattern Spacing)* ("]" / >"..." Spacing "]")
DictionaryPattern <- "{" Spacing (LabelValue Spacing ":" Spacing NamedSimplePattern Spacing)* "}"
)";

// `[int ...]` adds the captured "..." and so has length 2, which makes it a variable tuple.
// `[int]` lacks that capture and goes to the plain tuple action. Another capture added to
// TuplePattern would break this test.
bool tupleOrVariableTupleAction(const peg::Captures& c, ParseState& p) {
  return c.len() == 2 ? variableTuplePatternAction(c, p) : tuplePatternAction(c, p);
}

// The schema rules use names such as Value, Boolean and Float that they do not define, so the
// value rules must be added before compile joins them all.
peg::Parser buildParser() {
  peg::Grammar g(peg::GrammarOptions{.actionSecondEntry = false});
  g.rules(kSchemaRules);
  // The value rules, without their actions: values are only matched here
  // and read again by parsePreserves from the actions.
  addValueRules(g, false);
  // Rules without a row, such as Clause, Pattern and AltPattern, only choose among others, and the
  // rule chosen brings its own action.
  const struct {
    const char* rule;
    ActionFn fn;
  } actions[] = {
      {"VersionClause", versionClauseAction},
      {"EmbeddedTypeClause", embeddedTypeClauseAction},
      {"IncludeClause", includeClauseAction},
      {"Definition", definitionAction},
      {"Ref", refAction},
      {"OrPattern", orPatternAction},
      {"AltNamed", altNamedAction},
      {"AltRecord", altRecordAction},
      {"AltRef", altRefAction},
      {"AltLiteral", altLiteralAction},
      {"AndPattern", andPatternAction},
      {"AnyPattern", anyPatternAction},
      {"AtomKindPattern", atomKindPatternAction},
      {"EmbeddedPattern", embeddedPatternAction},
      {"LiteralPattern", literalPatternAction},
      {"SeqOfPattern", seqOfPatternAction},
      {"SetOfPattern", setOfPatternAction},
      {"DictOfPattern", dictOfPatternAction},
      {"RecordPattern", recordPatternAction},
      {"NamedPattern", namedPatternAction},
      {"NamedSimplePattern", namedSimplePatternAction},
      {"LabelValue", labelValueAction},
      {"TuplePattern", tupleOrVariableTupleAction},
      {"DictionaryPattern", dictionaryPatternAction},
  };
  // Each level of nested tuples tries its items as simple patterns first,
  // and such a try goes down to the innermost level before it fails: tried
  // again, that costs the square of the depth. A simple pattern's actions
  // push nodes built from their captures alone, and return true or raise.
  g.keepFailures("SimplePattern");
  for (const auto& a : actions) {
    // The lambda outlives this table, which ends with the function, so it captures a copy of the
    // entry and not a reference to the row.
    ActionFn fn = a.fn;
    g.action<ParseState>(a.rule, [fn](const peg::Captures& c, peg::MatchState&, ParseState& p) {
      return fn(c, p);
    });
  }
  // The start rule ends in END, so trailing text that is not a clause or spacing makes the whole
  // match fail.
  return g.compile("SchemaDocument");
}

}  // namespace

// The static is initialised once even if several threads arrive together. If building throws, the
// next call tries again.
const peg::Parser& schemaParser() {
  static const peg::Parser parser = buildParser();
  return parser;
}

void match(std::string_view text, ParseState& p) {
  // The scope must cover the whole match, because nodes made by newSchemaNode and its kin go to
  // the current arena. Its destructor restores the outer arena even when an action raises.
  SchemaArenaScope nodesGoTo(*p.schema->arena);
  peg::MatchResult r = peg::match(schemaParser(), text, &p);
  if (!r.ok) {
    // A negative offset would become a huge size_t, so it is raised to 0 before the cast. For a
    // text of 10 bytes, -1 gives 0 and 12 gives 10.
    size_t upTo = static_cast<size_t>(std::max<int64_t>(0, r.matchMax));
    if (upTo > text.size()) upTo = text.size();
    std::string message = "failed to parse " + p.filepath + ":\n";
    message.append(text.substr(0, upTo));
    throw errors::ValueError(message);
  }
}

Schema parsePreservesSchema(std::string_view text, std::string_view path) {
  ParseState p;
  p.filepath = std::string(path);
  p.schema = std::make_shared<SchemaObj>();
  p.hasIdentity = fileIdentity(p.filepath, p.identity);
  bool done = false;
  if (peg::engineMode() == peg::EngineMode::fast) {
    if (size_t threads = readingThreads(text.size()); threads > 1) {
      // A reader that returns false leaves its output in no particular state, so this object is
      // dropped then and the next attempt starts on a new one.
      auto inShares = std::make_shared<SchemaObj>();
      if (readSchemaFastInShares(text, *inShares, threads * kSharesPerThread, threads, p.filepath,
                                 p.hasIdentity, p.identity)) {
        p.schema = std::move(inShares);
        done = true;
      }
    }
    // A failure in shares does not condemn the text: a cut may have fallen at a line that only
    // seemed to begin a clause. The single reader therefore still gets its turn.
    if (!done) {
      auto fast = std::make_shared<SchemaObj>();
      if (readSchemaFast(text, *fast, p.filepath, p.hasIdentity, p.identity)) {
        p.schema = std::move(fast);
        done = true;
      }
    }
  }
  // False from the fast readers is not an error in itself. The grammar decides, and its exceptions
  // are the ones the caller sees.
  if (!done) match(text, p);
  // Checked after whichever reader succeeded, since the grammar also matches a document that has
  // definitions but no version clause.
  if (p.schema->version != 1) {
    throw errors::ValueError("missing or invalid Preserves schema version");
  }
  return p.schema;
}

}  // namespace preserves::schemas
