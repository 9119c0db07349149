/*
 * Builds schema nodes by hand and checks the exact text toString gives for them, without reading
 * any schema text. One test pins the spacing and the choice of notation for each row of a table;
 * the other checks that nodes lacking required children raise an AssertionDefect.
 */
#include <gtest/gtest.h>

#include "builders.h"
#include "errors/errors.h"
#include "preserves/schemas/schemas.h"

namespace preserves::schemas {
namespace {

using namespace testing;

Preserve rec(std::vector<Preserve> fields, Preserve label) {
  // Preserve::record takes the label as the last element: the fields {1} with the label a become
  // {1, a}, printed as <a 1>.
  fields.push_back(std::move(label));
  return Preserve::record(std::move(fields));
}

// An alternative prints its label only when the pattern does not already show it: "point" is
// dropped before <point @x int>, but the tuple labelled "t" prints as "@t [int]".
TEST(SchemaPrinter, PrintsEveryKindByteForByte) {
  struct Case {
    const char* what;
    SchemaNode node;
    const char* text;
  };
  // Spacing is part of the contract. A dictionary puts a space after every entry, hence "int }",
  // and a variable tuple puts one before its dots even when empty. Dictionary children are flat
  // key and pattern pairs, so four nodes print two entries. The notation follows the kind of
  // value, not its size: the integer 12 prints bare, the big integer 7 inside <<lit>.
  const Case cases[] = {
      {"or of named", node(snkOr, {alt("x", atom(akInt)), alt("y", atom(akString))}),
       "/ @x int / @y string"},
      {"symbol literal alt", alt("foo", litSym("foo")), "=<<lit>foo>"},
      {"integer literal alt", alt("12", lit(Preserve::integer(12))), "=12"},
      {"boolean alt", alt("true", lit(Preserve::boolean(true))), "=#t"},
      {"record alt drops label",
       alt("point", node(snkRecord, {litSym("point"), named("x", atom(akInt))})),
       "<point @x int>"},
      {"ref alt drops label", alt("Foo.Bar", ref({"Foo", "Bar"})), "Foo.Bar"},
      {"any", leaf(snkAny), "any"},
      {"integer literal", lit(Preserve::integer(12)), "12"},
      {"symbol literal", litSym("foo"), "<<lit>foo>"},
      {"record literal", lit(rec({Preserve::integer(1)}, symbol("a"))), "<<lit><a 1>>"},
      {"float literal", lit(Preserve::float32(1.5f)), "1.5f"},
      {"string literal", lit(Preserve::string("a\"b")), "\"a\\\"b\""},
      {"double literal", lit(Preserve::float64(2.5)), "2.5"},
      {"boolean literal", lit(Preserve::boolean(false)), "#f"},
      {"bytes literal", lit(Preserve::byteString("\x01\x02")), "#[AQI=]"},
      {"sequence literal", lit(Preserve::sequence({Preserve::integer(1)})), "<<lit>[1]>"},
      {"set literal", lit(Preserve::emptySet()), "<<lit>#{}>"},
      {"dictionary literal", lit(Preserve::emptyDictionary()), "<<lit>{}>"},
      {"big integer literal", lit(Preserve::bigInteger(BigInt(7))), "<<lit>7>"},
      {"sequence of", node(snkSequenceOf, {atom(akInt)}), "[ int ... ]"},
      {"set of", node(snkSetOf, {atom(akInt)}), "#{int}"},
      {"dict of", node(snkDictOf, {atom(akSymbol), leaf(snkAny)}), "{symbol : any ...:...}"},
      {"tuple", node(snkTuple, {atom(akInt), atom(akString)}), "[int string]"},
      {"empty tuple", node(snkTuple), "[]"},
      {"variable tuple", node(snkVariableTuple, {atom(akInt), atom(akString)}),
       "[int string ...]"},
      {"empty variable tuple", node(snkVariableTuple), "[ ...]"},
      {"dictionary one key", node(snkDictionary, {litSym("a"), atom(akInt)}),
       "{<<lit>a>: int }"},
      {"dictionary two keys",
       node(snkDictionary, {litSym("a"), atom(akInt), lit(Preserve::integer(2)), leaf(snkAny)}),
       "{<<lit>a>: int 2: any }"},
      {"empty dictionary", node(snkDictionary), "{}"},
      {"record with string label",
       node(snkRecord, {lit(Preserve::string("lbl")), named("x", atom(akInt))}),
       "<\"lbl\" @x int>"},
      {"record symbol label raw", node(snkRecord, {litSym("a b"), atom(akInt)}), "<a b int>"},
      {"record label only", node(snkRecord, {litSym("foo")}), "<foo>"},
      {"record with pattern label", node(snkRecord, {ref({"foo"}), atom(akInt)}), "<foo int>"},
      {"embedded", embedded(ref({"Cap"})), "#!Cap"},
      {"named", named("x", atom(akInt)), "@x int"},
      {"ref with empty component", ref({"Foo", ""}), "Foo."},
      {"and", node(snkAnd, {named("a", ref({"Foo"})), named("b", ref({"Bar"}))}),
       "& @a Foo & @b Bar"},
      {"named alt of tuple", alt("t", node(snkTuple, {atom(akInt)})), "@t [int]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toString(c.node), c.text);
  }
}

// Tuples and dictionaries may be empty and print as "[]" and "{}", but these kinds have a minimum:
// a sequence-of needs its element, a dict-of both key and value, a record its label. The dict-of
// here has only the first of its two.
TEST(SchemaPrinter, NodeMissingChildrenIsAnInternalDefect) {
  EXPECT_THROW(toString(node(snkSequenceOf)), errors::AssertionDefect);
  EXPECT_THROW(toString(node(snkDictOf, {atom(akInt)})), errors::AssertionDefect);
  EXPECT_THROW(toString(node(snkRecord)), errors::AssertionDefect);
  EXPECT_THROW(toString(newSchemaNode(snkNamed)), errors::AssertionDefect);
}

}  // namespace
}  // namespace preserves::schemas
