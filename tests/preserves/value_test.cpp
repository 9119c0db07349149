/*
 * Covers the value type itself: its kinds, building and reading payloads, copying, assignment and
 * two small helpers. The accessors check the kind before giving out the payload and raise
 * FieldDefect on a mismatch. Since they return references into the value, the copy tests can
 * change one value in place and then look at the other to see that nothing is shared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builders.h"
#include "preserves/preserves.h"

namespace preserves {
namespace {

using namespace preserves::testing;

// The ordinals also decide how values of different kinds sort, so renumbering a kind changes the
// order of sets and dictionaries. The size is checked at compile time.
TEST(Value, KindsAreOneByteWithFixedOrdinalsAndNames) {
  static_assert(sizeof(PreserveKind) == 1);
  struct Case {
    PreserveKind kind;
    int ordinal;
    const char* name;
  } cases[] = {
      {pkBoolean, 0, "pkBoolean"},       {pkFloat, 1, "pkFloat"},
      {pkDouble, 2, "pkDouble"},         {pkSignedInteger, 3, "pkSignedInteger"},
      {pkBigInteger, 4, "pkBigInteger"}, {pkString, 5, "pkString"},
      {pkByteString, 6, "pkByteString"}, {pkSymbol, 7, "pkSymbol"},
      {pkRecord, 8, "pkRecord"},         {pkSequence, 9, "pkSequence"},
      {pkSet, 10, "pkSet"},              {pkDictionary, 11, "pkDictionary"},
      {pkEmbedded, 12, "pkEmbedded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<int>(c.kind), c.ordinal);
    EXPECT_STREQ(kindName(c.kind), c.name);
  }
}

TEST(Value, EveryKindIsBuiltAndReadBack) {
  EXPECT_TRUE(b(true).asBool());
  EXPECT_EQ(f32(1.5f).asFloat(), 1.5f);
  EXPECT_EQ(f64(2.5).asDouble(), 2.5);
  EXPECT_EQ(i(-7).asInt(), -7);
  EXPECT_EQ(big("18446744073709551616").asBigInt(), BigInt("18446744073709551616"));
  EXPECT_EQ(str("s").asString(), "s");
  // The explicit length keeps the leading zero byte; without it the literal would end there and
  // both sides would be empty.
  EXPECT_EQ(bytes(std::string("\0\xff", 2)).asBytes(), std::string("\0\xff", 2));
  EXPECT_EQ(sym("a").asSymbol(), "a");
  Preserve r = rec(sym("l"), {i(1)});
  ASSERT_EQ(r.asRecord().size(), 2u);
  // The label is the last element of a record, after the fields.
  EXPECT_EQ(r.asRecord().back().asSymbol(), "l");
  EXPECT_EQ(seq({i(1), i(2)}).asSequence().size(), 2u);
  EXPECT_TRUE(Preserve::emptySet().asSet().empty());
  EXPECT_TRUE(Preserve::emptyDictionary().asDict().empty());
  EXPECT_EQ(Preserve::embeddedValue().kind(), pkEmbedded);
  // Even a value of kind pkEmbedded starts with the flag off, because kind and flag are
  // independent.
  for (const Preserve& v : {b(false), i(0), sym("x"), Preserve::embeddedValue()}) {
    EXPECT_FALSE(v.embedded);
  }
}

// The readers take a non-const reference so that overload resolution picks the non-const
// accessors; the last case goes through std::as_const to reach the const ones. The expected
// message is built from the name of the requested payload, so reading a sequence as a set
// complains about set.
TEST(Value, PayloadReadUnderWrongKindRaisesFieldDefect) {
  struct Case {
    Preserve value;
    std::function<void(Preserve&)> read;
    const char* field;
  } cases[] = {
      {seq(), [](Preserve& v) { v.asSet(); }, "set"},
      {i(1), [](Preserve& v) { v.asBool(); }, "bool"},
      {f64(1), [](Preserve& v) { v.asFloat(); }, "float"},
      {f32(1), [](Preserve& v) { v.asDouble(); }, "double"},
      {big("5"), [](Preserve& v) { v.asInt(); }, "int"},
      {i(5), [](Preserve& v) { v.asBigInt(); }, "bigint"},
      {sym("a"), [](Preserve& v) { v.asString(); }, "string"},
      {str("a"), [](Preserve& v) { v.asBytes(); }, "bytes"},
      {bytes("a"), [](Preserve& v) { v.asSymbol(); }, "symbol"},
      {seq(), [](Preserve& v) { v.asRecord(); }, "record"},
      {Preserve::emptySet(), [](Preserve& v) { v.asSequence(); }, "sequence"},
      {Preserve::emptySet(), [](Preserve& v) { v.asDict(); }, "dict"},
      // The const accessors are guarded the same way.
      {Preserve::embeddedValue(), [](Preserve& v) { std::as_const(v).asSet(); }, "set"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.field);
    try {
      c.read(c.value);
      ADD_FAILURE() << "no FieldDefect";
    } catch (const errors::FieldDefect& e) {
      EXPECT_EQ(e.message(), std::string("'") + c.field +
                                 "' is not accessible using discriminant 'kind' of type 'Preserve'");
    }
  }
}

TEST(Value, CopyOfDictionaryKeepsItsPairsWhenTheOriginalGrows) {
  Preserve original = dictOf({{sym("a"), i(1)}});
  Preserve copy = original;
  dictPut(original, sym("b"), i(2));
  EXPECT_EQ(copy.asDict().size(), 1u);
  EXPECT_EQ(original.asDict().size(), 2u);
}

// Changes are made two levels down, where a copy of only the outer vector would still share data.
// Fields are stored before the label, so element 0 of the record is the string field and not the
// label l.
TEST(Value, CopiesNeverShareNestedStorage) {
  Preserve original = seq({rec(sym("l"), {str("text")}), seq({i(1)})});
  Preserve copy = original;
  copy.asSequence()[0].asRecord()[0].asString() += "!";
  copy.asSequence()[1].asSequence().push_back(i(2));
  EXPECT_EQ(toString(original), "[<l \"text\"> [1]]");
  EXPECT_EQ(toString(copy), "[<l \"text!\"> [1 2]]");
  Preserve assigned;
  assigned = original;
  // Assigning to an existing value has to copy as fully as constructing a new one, so emptying the
  // target must leave the source with its two elements.
  assigned.asSequence().clear();
  EXPECT_EQ(original.asSequence().size(), 2u);
}

// The source lies inside the storage that the assignment replaces, so its contents must be taken
// before the old ones are released. The value goes from [["inner"] 2] to ["inner"] by copy, then
// to "inner" by move.
TEST(Value, ValueMayBeAssignedItsOwnElement) {
  Preserve v = seq({seq({str("inner")}), i(2)});
  v = v.asSequence()[0];
  EXPECT_EQ(toString(v), "[\"inner\"]");
  v = std::move(v.asSequence()[0]);
  EXPECT_EQ(toString(v), "\"inner\"");
}

// Assigning a default value must replace the flag as well as the payload, so nothing of the
// embedded dictionary remains.
TEST(Value, ResetGivesTheDefaultWhateverTheKindWas) {
  Preserve v = emb(dictOf({{sym("a"), i(1)}}));
  v = Preserve();
  EXPECT_EQ(v.kind(), pkBoolean);
  EXPECT_FALSE(v.asBool());
  EXPECT_FALSE(v.embedded);
}

// Spaces, quotes, zero bytes and bytes above 0x7F are stored as given, and an empty text is
// accepted. Escaping happens only when a symbol is printed.
TEST(Value, SymbolTakesItsTextUnchanged) {
  for (std::string text : {std::string(), std::string("a b"), std::string("q\"q"),
                           std::string("\0\x80", 2)}) {
    SCOPED_TRACE(text);
    Preserve s = symbol(text);
    EXPECT_EQ(s.kind(), pkSymbol);
    EXPECT_EQ(s.asSymbol(), text);
    EXPECT_FALSE(s.embedded);
  }
}

// Neither the embedded flag nor the contents matter: an empty dictionary counts, while an empty
// set and a symbol spelled dict do not.
TEST(Value, IsDictionaryLooksAtTheKindOnly) {
  EXPECT_TRUE(isDictionary(Preserve::emptyDictionary()));
  EXPECT_TRUE(isDictionary(emb(dictOf({{i(1), i(2)}}))));
  for (const Preserve& v : {Preserve::emptySet(), rec(sym("a")), seq(), b(false), sym("dict")}) {
    EXPECT_FALSE(isDictionary(v)) << toString(v);
  }
}

}  // namespace
}  // namespace preserves
