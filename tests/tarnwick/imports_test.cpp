/*
 * Builds small schemas in memory and checks which modules the generator would import for them, and
 * in which order. importsOf starts an import statement with the two fixed modules, lets
 * collectRefImports append to it and returns the names. The last test covers checkReferences,
 * which refuses references that no import could serve.
 */
#include <gtest/gtest.h>

#include "errors/errors.h"
#include "schema_builders.h"
#include "tarnwick/generator.h"

namespace {

using namespace sb;

std::vector<std::string> importsOf(const Schema& scm) {
  using namespace tarnwick;
  // Collection appends to an existing statement, so the two fixed modules have to be there first;
  // every expected list begins with them.
  PNode imports = nn(nkImportStmt, ident("std/typetraits"), ident("preserves"));
  collectRefImports(imports, scm);
  std::vector<std::string> names;
  for (const PNode& son : imports->sons()) names.push_back(son->ident()->s);
  return names;
}

Preserve dictValue() {
  Preserve d = Preserve::emptyDictionary();
  preserves::dictPut(d, preserves::symbol("a"), Preserve::integer(1));
  return d;
}

using Names = std::vector<std::string>;
const std::string kTables = "std/tables";

// Names are appended as the walk meets them and repeats are kept. For a.b.C, a.C and C the result
// is "a", "a": only the first component of a dotted reference is taken, and a local reference adds
// nothing.
TEST(Imports, CollectedInWalkOrderWithDuplicates) {
  struct Case {
    const char* what;
    Schema scm;
    Names extra;
  } cases[] = {
      {"no dictionary, local references only",
       schema({{"A", record("a", {refTo("B")})}, {"B", atom(akInt)}}), {}},
      {"two dictionary-of patterns in two definitions",
       schema({{"A", dictOf(atom(akSymbol), any())}, {"B", dictOf(atom(akInt), atom(akInt))}}),
       {kTables, kTables}},
      {"module of each dotted reference",
       schema({{"A", tuple({dotted({"a", "b", "C"}), dotted({"a", "C"}), refTo("C")})}, {"C", any()}}),
       {"a", "a"}},
      {"dictionary literal, other literals add nothing",
       schema({{"A", lit(dictValue())}, {"B", integer(1)}, {"C", sym("x")}}), {kTables}},
      {"dictionary literal as a record label",
       schema({{"A", node(snkRecord, {lit(dictValue()), atom(akInt)})}}), {kTables}},
      {"alternative, embedded and named are transparent",
       schema({{"A", node(snkOr, {alt("x", dotted({"m1", "X"})), alt("y", embedded(dotted({"m2", "Y"})))})},
               {"B", named("b", dotted({"m3", "Z"}))}}),
       {"m1", "m2", "m3"}},
      {"dictionary literal as a dictionary key, two dictionary-of patterns in one definition",
       schema({{"A", tuple({node(snkDictionary, {lit(dictValue()), atom(akInt)}), dictOf(atom(akInt), any()),
                            dictOf(atom(akInt), any())})}}),
       {kTables, kTables, kTables}},
      {"definitions in order, record label before fields",
       schema({{"A", node(snkRecord, {lit(dictValue()), dotted({"m", "X"})})},
               {"B", seqOf(dotted({"n", "Y"}))}}),
       {kTables, "m", "n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows list only what the walk adds after the fixed pair.
    Names expected = {"std/typetraits", "preserves"};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(importsOf(c.scm), expected);
  }
}

TEST(Imports, DictionaryOfPatternAlsoImportsTheModulesItsKeyAndValueName) {
  // Without the walk below the dictionary-of pattern, a.K and b.V would name
  // types of modules that are never imported.
  Schema scm = schema({{"A", dictOf(dotted({"a", "K"}), dictOf(atom(akSymbol), dotted({"b", "V"})))},
                       {"B", dotted({"c", "W"})}});
  // The outer dictionary adds std/tables before its key adds a. The inner one then adds std/tables
  // again before its value adds b, and definition B comes last with c.
  EXPECT_EQ(importsOf(scm),
            (Names{"std/typetraits", "preserves", kTables, "a", kTables, "b", "c"}));
}

TEST(Imports, ReferenceWithAnEmptyComponentIsRefused) {
  // The bad reference sits in the second definition, below a tuple and a name, so the check has to
  // descend into patterns to find it.
  Schema bad = schema({{"A", any()}, {"B", tuple({atom(akInt), named("x", dotted({"Foo", ""}))})}});
  try {
    tarnwick::checkReferences(bad);
    FAIL() << "no exception";
  } catch (const errors::ValueError& e) {
    // The components "Foo" and "" are joined by a dot, hence the trailing dot in the message.
    EXPECT_EQ(e.message(), "invalid reference Foo.");
  }
  EXPECT_THROW(tarnwick::checkReferences(schema({{"A", dotted({"", "B"})}})), errors::ValueError);
  // One module in front of the name is accepted, and so is a local reference.
  EXPECT_NO_THROW(tarnwick::checkReferences(schema({{"A", dotted({"a", "C"})}, {"B", refTo("A")}})));
  // Only `a` would be imported, and Nim cannot name `b` inside it.
  try {
    tarnwick::checkReferences(schema({{"A", dotted({"a", "b", "C"})}}));
    FAIL() << "no exception";
  } catch (const errors::ValueError& e) {
    EXPECT_EQ(e.message(), "reference into a nested module: a.b.C");
  }
}

}  // namespace
