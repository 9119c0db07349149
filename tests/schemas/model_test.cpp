/*
 * Checks the schema tree's node type and the ordered table of definitions directly, without
 * parsing any text. A node's kind decides which payload accessors may be used, and a wrong one
 * raises FieldDefect with a fixed message. The table keeps the order in which names were first
 * put.
 */
#include <gtest/gtest.h>

#include "builders.h"
#include "errors/errors.h"
#include "preserves/schemas/schemas.h"

namespace preserves::schemas {
namespace {

using namespace testing;

TEST(SchemaModel, AddAppendsSingleThenSequenceInOrder) {
  auto rec = newSchemaNode(snkRecord);
  auto first = litSym("a");
  // The inner add returns the node it was given, so calls can be chained; the outer one then
  // appends three nodes after first, making four.
  auto result = add(add(rec, first), {atom(akInt), atom(akString), leaf(snkAny)});
  EXPECT_EQ(result, rec);
  ASSERT_EQ(rec->nodes().size(), 4u);
  EXPECT_EQ(rec->nodes()[0], first);
  EXPECT_EQ(rec->nodes()[3]->kind(), snkAny);
}

TEST(SchemaModel, AddOnKindWithoutNodesRaisesFieldDefectAndChangesNothing) {
  auto n = lit(Preserve::integer(5));
  try {
    add(n, atom(akInt));
    // FAIL records the failure and returns from the test; it does not throw, so the catch below
    // never sees it.
    FAIL() << "no exception";
  } catch (const errors::FieldDefect& e) {
    EXPECT_STREQ(e.what(), "'nodes' is not accessible using discriminant 'kind' of type 'SchemaNode'");
  }
  // The literal keeps its value, so the refused add left the payload alone.
  EXPECT_EQ(n->value(), Preserve::integer(5));
}

// Pairs a kind with a field it does not have. Merely calling the accessor has to raise, before
// anything is read or written through it.
TEST(SchemaModel, PayloadFieldsAreGuardedByKind) {
  struct Case {
    SchemaNodeKind kind;
    const char* field;
    // The lambdas capture nothing and so convert to this plain function pointer.
    void (*touch)(SchemaNodeObj&);
  };
  const Case cases[] = {
      {snkAny, "nodes", [](SchemaNodeObj& n) { n.nodes(); }},
      {snkRef, "nodes", [](SchemaNodeObj& n) { n.nodes(); }},
      {snkRecord, "altLabel", [](SchemaNodeObj& n) { n.altLabel(); }},
      {snkAlt, "name", [](SchemaNodeObj& n) { n.name(); }},
      {snkNamed, "altBranch", [](SchemaNodeObj& n) { n.altBranch(); }},
      {snkAtom, "embed", [](SchemaNodeObj& n) { n.embed(); }},
      {snkLiteral, "atom", [](SchemaNodeObj& n) { n.atom(); }},
      {snkTuple, "value", [](SchemaNodeObj& n) { n.value(); }},
      {snkOr, "refPath", [](SchemaNodeObj& n) { n.refPath(); }},
      {snkEmbedded, "pattern", [](SchemaNodeObj& n) { n.pattern(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kindName(c.kind));
    SchemaNode n = newSchemaNode(c.kind);
    try {
      c.touch(*n);
      FAIL() << "no exception";
    } catch (const errors::FieldDefect& e) {
      EXPECT_EQ(std::string(e.what()), std::string("'") + c.field +
                                           "' is not accessible using discriminant 'kind' of "
                                           "type 'SchemaNode'");
    }
  }
}

TEST(SchemaModel, KindsWithNodesAllowTheField) {
  // The same nine kinds that describe renders through its list helper; a new node starts with an
  // empty list.
  for (auto kind : {snkOr, snkAnd, snkSequenceOf, snkSetOf, snkDictOf, snkRecord, snkTuple,
                    snkVariableTuple, snkDictionary}) {
    SCOPED_TRACE(kindName(kind));
    EXPECT_TRUE(newSchemaNode(kind)->nodes().empty());
  }
}

TEST(SchemaModel, KindAndAtomNamesAreSpelledAsOutput) {
  EXPECT_STREQ(kindName(snkOr), "snkOr");
  EXPECT_STREQ(kindName(snkVariableTuple), "snkVariableTuple");
  EXPECT_STREQ(kindName(snkRef), "snkRef");
  // Pins the numeric value, which shifts if a kind is inserted earlier in an enum that numbers
  // itself.
  EXPECT_EQ(static_cast<int>(snkRef), 15);
  const char* atoms[] = {"bool", "float", "double", "int", "string", "bytes", "symbol"};
  // The cast from the index pins the order of the enumerators along with their names: value 3 has
  // to be "int".
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(atomName(static_cast<AtomKind>(i)), atoms[i]);
}

TEST(SchemaModel, DefinitionsKeepInsertionOrderAndRefuseUnknownNames) {
  Definitions defs;
  // B goes in before A so that a table sorted by name would fail the order check below.
  defs.put("B", atom(akInt));
  defs.put("A", atom(akString));
  defs.put("C", leaf(snkAny));
  defs.put("B", atom(akBool));  // replaces in place
  std::vector<std::string> names;
  for (const auto& [name, n] : defs) names.push_back(name);
  // The second put of B changed its node but not its place, and added no second entry.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(defs.at("B")->atom(), akBool);
  EXPECT_TRUE(defs.contains("A"));
  EXPECT_FALSE(defs.contains("D"));
  try {
    // Looking up an unknown name throws and names the key, rather than adding an empty entry.
    defs.at("D");
    FAIL() << "no exception";
  } catch (const errors::KeyError& e) {
    EXPECT_STREQ(e.what(), "key not found: D");
  }
}

}  // namespace
}  // namespace preserves::schemas
