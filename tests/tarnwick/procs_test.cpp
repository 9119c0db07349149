/*
 * Generates Nim procedures for schema definitions and compares them with expected text, names or
 * failures. generateConstProcs is given constants and generateProcs the other patterns; both
 * append syntax trees to a list that the caller owns, and toString turns each tree into text. For
 * a union the list holds toPreserveHook first and fromPreserveHook second, and several tests index
 * it by that order. The last two tests build or render a whole module instead.
 */
#include <gtest/gtest.h>

#include "errors/errors.h"
#include "message_of.h"
#include "schema_builders.h"
#include "tarnwick/generator.h"
#include "tarnwick/tarnwick.h"

namespace {

using namespace sb;
using namespace tarnwick;

SchemaNode orOf(std::vector<SchemaNode> alts) { return node(snkOr, std::move(alts)); }
// The last node is the repeated tail and those before it are fixed elements, so three nodes mean
// two fixed elements. An empty list can be built, and the refusal tests rely on that.
SchemaNode varTuple(std::vector<SchemaNode> nodes) {
  return node(snkVariableTuple, std::move(nodes));
}

// The procedures of definition `def` of `scm`, rendered.
std::vector<std::string> procsOf(const Schema& scm, const std::string& def) {
  std::vector<PNode> procs;
  // The type name is passed separately because the definition's node does not hold it. A refusal
  // leaves this helper as an exception, so no partial list is returned.
  generateProcs(procs, scm, typeName(def), scm->definitions.at(def));
  std::vector<std::string> out;
  for (const PNode& p : procs) out.push_back(toString(p));
  return out;
}

// Son 0 is the name as declared, so the text includes the export star and any backquotes, as in
// "`rec`*".
std::string procName(const PNode& proc) { return toString(proc->sons().at(0)); }

// Just the first letter is lowered, so ABC becomes aBC. Nim ignores case after the first letter,
// which makes nIL the keyword nil; it needs backquotes as much as `of` does.
TEST(ConstProcs, IntegerAndSymbolLiteralsGetAProcedureNamedInLowerCase) {
  struct Case {
    const char* name;
    SchemaNode def;
    const char* expected;
  } cases[] = {
      {"Answer", integer(42), "proc answer*[E = void](): Preserve[E] =\n  ## ``42``\n  toPreserve(42, E)\n"},
      {"minus", integer(-5), "proc minus*[E = void](): Preserve[E] =\n  ## ``-5``\n  toPreserve(-5, E)\n"},
      {"ABC", sym("Hi"),
       "proc aBC*[E = void](): Preserve[E] =\n  ## ``<<lit>Hi>``\n  symbol[E](\"Hi\")\n"},
      {"Of", integer(1), "proc `of`*[E = void](): Preserve[E] =\n  ## ``1``\n  toPreserve(1, E)\n"},
      {"NIL", integer(1), "proc `nIL`*[E = void](): Preserve[E] =\n  ## ``1``\n  toPreserve(1, E)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PNode> procs;
    generateConstProcs(procs, schema({}), c.name, c.def);
    // Stops the test here if the count is wrong, since the next lines index element 0.
    ASSERT_EQ(procs.size(), 1u);
    EXPECT_EQ(toString(procs[0]), c.expected);
    // No parameters: the formal parameters hold only the result type.
    EXPECT_EQ(procs[0]->sons().at(3)->len(), 1u);
  }
  // A reference to a constant has its procedure at the literal.
  std::vector<PNode> procs;
  generateConstProcs(procs, schema({{"A", integer(1)}}), "B", refTo("A"));
  EXPECT_TRUE(procs.empty());
}

// Booleans, doubles, strings and byte strings have no constant procedure. The message quotes the
// literal as the schema writes it, so the expected text is built from the same toString, and the
// list must still be empty after the failure.
TEST(ConstProcs, OtherLiteralsAreRefused) {
  for (const SchemaNode& def : {lit(Preserve::boolean(true)), lit(Preserve::float64(1.5)),
                                lit(Preserve::string("s")), lit(Preserve::byteString("b"))}) {
    const std::string text = toString(def);
    SCOPED_TRACE(text);
    std::vector<PNode> procs;
    EXPECT_EQ(messageOf<errors::AssertionDefect>(
                  [&] { generateConstProcs(procs, schema({}), "C", def); }),
              "conversion of " + text + " to a Nim literal is not implemented");
    EXPECT_TRUE(procs.empty());
  }
}

// Plain types, containers and references get no procedures, tuples get the writing hook alone, and
// a record gets a constructor before its hook. The names are compared as a list, so their order
// counts too.
TEST(Procs, WhichProceduresEachPatternKindGets) {
  Schema scm = schema({{"Any", any()},
                       {"Atom", atom(akInt)},
                       {"Seq", seqOf(atom(akInt))},
                       {"Dict", dictOf(atom(akString), any())},
                       {"Emb", embedded(any())},
                       {"Ref", refTo("Any")},
                       {"Tup", tuple({named("a", atom(akInt))})},
                       {"Var", varTuple({named("a", any())})},
                       {"Rec", record("rec", {named("a", atom(akInt))})},
                       {"Enum", orOf({alt("a", sym("a")), alt("b", sym("b"))})},
                       {"Variant", orOf({alt("a", sym("a")), alt("n", atom(akInt))})}});
  struct Case {
    const char* def;
    std::vector<std::string> names;
  } cases[] = {
      {"Any", {}},
      {"Atom", {}},
      {"Seq", {}},
      {"Dict", {}},
      {"Emb", {}},
      {"Ref", {}},
      {"Tup", {"toPreserveHook*"}},
      {"Var", {"toPreserveHook*"}},
      {"Rec", {"`rec`*", "toPreserveHook*"}},
      {"Enum", {"toPreserveHook*", "fromPreserveHook*"}},
      {"Variant", {"toPreserveHook*", "fromPreserveHook*"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.def);
    std::vector<PNode> procs;
    generateProcs(procs, scm, typeName(c.def), scm->definitions.at(c.def));
    std::vector<std::string> names;
    for (const PNode& p : procs) names.push_back(procName(p));
    EXPECT_EQ(names, c.names);
  }
  // One symbol among other alternatives makes both hooks variant hooks.
  EXPECT_NE(procsOf(scm, "Variant")[0].find("case v.kind"), std::string::npos);
}

// Alternative p leads through Foo to Bar, a pair, so its test is a length of 2 and its fields are
// reached as v.p.x and v.p.y, without Foo or Bar appearing. Alternative s ends at the symbol sep
// and has nothing to read, so its branch just sets the result to true.
TEST(Procs, ReferencesAreFollowedWithTheAlternativesOwnNames) {
  Schema scm = schema({{"T", orOf({alt("p", refTo("Foo")), alt("s", refTo("Sep2")),
                                   alt("t", tuple({named("a", atom(akInt)), refTo("Sep2")}))})},
                       {"Foo", refTo("Bar")},
                       {"Bar", tuple({named("x", atom(akInt)), named("y", atom(akInt))})},
                       {"Sep2", refTo("Sep")},
                       {"Sep", sym("sep")}});
  auto procs = procsOf(scm, "T");
  ASSERT_EQ(procs.size(), 2u);
  EXPECT_EQ(procs[0],
            "proc toPreserveHook*(v: T; E: typedesc): Preserve[E] =\n"
            "  case v.kind\n"
            "  of TKind.`p`:\n"
            "    Preserve[E](kind: pkSequence, sequence: @[toPreserve(v.`p`.`x`, E),\n"
            "        toPreserve(v.`p`.`y`, E)])\n"
            "  of TKind.`s`:\n"
            "    Preserve[E](kind: pkSymbol, symbol: \"sep\")\n"
            "  of TKind.`t`:\n"
            "    Preserve[E](kind: pkSequence, sequence: @[toPreserve(v.`t`.`a`, E),\n"
            "        Preserve[E](kind: pkSymbol, symbol: \"sep\")])\n");
  // In t the unnamed second element resolves to the symbol sep, so it is tested at its own
  // position, pr[1]. The named integer before it adds no test beyond the length.
  EXPECT_EQ(procs[1],
            "proc fromPreserveHook*[E](v: var T; pr: Preserve[E]): bool =\n"
            "  if isSequence(pr) and len(pr) == 2:\n"
            "    v = T(kind: TKind.`p`)\n"
            "    result = fromPreserve(v.`p`, pr)\n"
            "  elif pr.kind == pkSymbol and pr.symbol == \"sep\":\n"
            "    v = T(kind: TKind.`s`)\n"
            "    result = true\n"
            "  elif isSequence(pr) and len(pr) == 2 and\n"
            "      (pr[1].kind == pkSymbol and pr[1].symbol == \"sep\"):\n"
            "    v = T(kind: TKind.`t`)\n"
            "    result = fromPreserve(v.`t`, pr)\n");
}

// In a, x and n are fixed and z is the tail, which gives a length of at least 2 and a test of
// pr[0]; n matches by position without a test. In b the single node is the tail, so the minimum
// length is 0.
TEST(Procs, VariableTupleTestsOnlyItsFixedElements) {
  Schema scm = schema({{"T", orOf({alt("a", varTuple({sym("x"), named("n", atom(akInt)), sym("z")})),
                                   alt("b", varTuple({sym("only")}))})}});
  const std::string from = procsOf(scm, "T").at(1);
  EXPECT_NE(from.find("if isSequence(pr) and len(pr) >= 2 and\n"
                      "      (pr[0].kind == pkSymbol and pr[0].symbol == \"x\"):"),
            std::string::npos)
      << from;
  EXPECT_NE(from.find("elif isSequence(pr) and len(pr) >= 0:"), std::string::npos) << from;
  // Index 2 is where the tail would begin, so its absence shows that the tail's symbol is not part
  // of the condition.
  EXPECT_EQ(from.find("pr[2]"), std::string::npos) << from;
}

// Foo, A and B serve as targets for the other definitions. RefToAny must give the same message as
// AnyAlt, because the reference is followed before the pattern is judged. The cycle cases enter at
// A and go on to B, so A is the first name to repeat and the one reported.
TEST(Procs, RefusalsOfTheHooks) {
  Schema scm = schema({
      {"AnyAlt", orOf({alt("x", any()), alt("n", atom(akInt))})},
      {"RefToAny", orOf({alt("f", refTo("Foo")), alt("n", atom(akInt))})},
      {"Foo", any()},
      {"Cross", orOf({alt("m", dotted({"mod", "Foo"})), alt("n", atom(akInt))})},
      {"Undefined", orOf({alt("u", refTo("Nope")), alt("n", atom(akInt))})},
      {"EmptyVar", varTuple({})},
      {"EmptyVarAlt", orOf({alt("e", varTuple({})), alt("n", atom(akInt))})},
      {"CycleAlt", orOf({alt("c", refTo("A")), alt("n", atom(akInt))})},
      {"CycleElement", tuple({named("x", atom(akInt)), refTo("A")})},
      {"CycleField", record("r", {named("x", refTo("A"))})},
      {"A", refTo("B")},
      {"B", refTo("A")},
  });
  struct Case {
    const char* def;
    const char* kind;
    std::string message;
  } cases[] = {
      {"AnyAlt", "AssertionDefect", "no case statement for snkAny any"},
      {"RefToAny", "AssertionDefect", "no case statement for snkAny any"},
      {"Undefined", "KeyError", "key not found: Nope"},
      {"EmptyVar", "ValueError", "no tail to convert in the variable tuple [ ...]"},
      {"EmptyVarAlt", "ValueError", "no tail to convert in the variable tuple [ ...]"},
      {"CycleAlt", "ValueError", "cyclic definition of A"},
      {"CycleElement", "ValueError", "cyclic definition of A"},
      {"CycleField", "ValueError", "cyclic definition of A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.def);
    std::vector<PNode> procs;
    try {
      generateProcs(procs, scm, typeName(c.def), scm->definitions.at(c.def));
      // Records the failure without throwing, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const errors::Error& e) {
      // The kinds are C strings, so they are compared by content and not by address.
      EXPECT_STREQ(e.kind(), c.kind);
      EXPECT_EQ(e.message(), c.message);
    }
  }
  EXPECT_EQ(messageOf<errors::AssertionDefect>([&] { procsOf(scm, "Cross"); }),
            "`altBranch.refPath.len == 1` cannot handle cross-module reference in sn");
}

// buildModule makes the tree without rendering it, so the exception comes before there is any
// text, even though definition A is acceptable.
TEST(Procs, EmptyVariableTupleFailsBeforeTheModuleIsWritten) {
  EXPECT_THROW(buildModule(schema({{"A", any()}, {"E", varTuple({})}})), errors::ValueError);
}

// Each chain is resolved once: were it walked again for every definition
// on it, these would take very much longer.
TEST(Procs, LongReferenceChainsGenerate) {
  // Three chains of 20000 definitions each. Walking from every definition to the end of its chain
  // would take about 200 million steps per chain (20000 squared, halved).
  constexpr int n = 20000;
  std::vector<std::pair<std::string, SchemaNode>> defs;
  defs.emplace_back("a0", integer(1));
  defs.emplace_back("t0", tuple({named("x", atom(akInt))}));
  defs.emplace_back("r0", record("r", {named("x", atom(akInt))}));
  // Starts at 1 because a0, t0 and r0 are the ends of the chains; each later definition refers to
  // the one before it.
  for (int i = 1; i < n; ++i) {
    for (const char* p : {"a", "t", "r"}) {
      defs.emplace_back(p + std::to_string(i), refTo(p + std::to_string(i - 1)));
    }
  }
  const std::string last = std::to_string(n - 1);
  // V enters each chain at its far end, number 19999, so its hooks can be right only if the whole
  // chain resolves.
  defs.emplace_back("V", orOf({alt("a", refTo("a" + last)), alt("t", refTo("t" + last)),
                               alt("r", refTo("r" + last))}));
  const std::string text = renderModule(schema(std::move(defs)));
  // The three checks show what lies at the chain ends: the literal 1 from a0, the one-element
  // tuple from t0 as a length of 1, and the label r from r0.
  EXPECT_NE(text.find("  of VKind.`a`:\n    Preserve[E](kind: pkSignedInteger, int: 1'i64)\n"),
            std::string::npos);
  EXPECT_NE(text.find("  elif isSequence(pr) and len(pr) == 1:\n    v = V(kind: VKind.`t`)"),
            std::string::npos);
  EXPECT_NE(text.find("  elif isRecord(pr) and pr.label.isSymbol(\"r\"):"), std::string::npos);
}

}  // namespace
