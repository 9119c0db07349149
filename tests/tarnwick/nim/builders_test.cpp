/*
 * Checks the node builders by building small trees and comparing node kinds, node identity and
 * printed text. Most tests go through toString, so a failure can come from the builder or from the
 * printing. Identity is checked by pointer, because the builders hand over the nodes they are
 * given instead of copying them. The arena test has no expectation for leaks: it needs a run under
 * a leak checker to show them.
 */
#include <gtest/gtest.h>

#include "errors/errors.h"
#include "tarnwick/nim/nimast.h"

namespace tarnwick {
namespace {

TEST(Builders, SonsOfPayloadKindRaiseFieldDefect) {
  for (TNodeKind k : {nkIdent, nkIntLit, nkInt64Lit, nkFloat32Lit, nkFloat64Lit, nkStrLit,
                      nkTripleStrLit}) {
    SCOPED_TRACE(kindName(k));
    try {
      nn(k, newEmpty());
      // FAIL returns from the test body, so once one kind is accepted the kinds after it are not
      // tried.
      FAIL() << "no FieldDefect";
    } catch (const errors::FieldDefect& e) {
      EXPECT_EQ(e.message(), "'sons' is not accessible using discriminant 'kind' of type 'TNode'");
    }
    EXPECT_THROW(add(newNode(k), newEmpty()), errors::FieldDefect);
  }
}

TEST(Builders, IdentifiersAreFreshObjectsThatPrintAsTheirText) {
  PNode a = ident("type");
  PNode b = ident("type");
  // Compares addresses: two identifiers with equal text must not share one object.
  EXPECT_NE(a->ident(), b->ident());
  EXPECT_EQ(a->ident()->id, 0);
  EXPECT_EQ(b->ident()->id, 0);
  EXPECT_EQ(toString(a), "type");  // a keyword stays bare
  EXPECT_EQ(toString(accQuote(ident("of"))), "`of`");
  EXPECT_EQ(toString(ident("")), "");
  EXPECT_EQ(toString(exportIdent("Foo")), "Foo*");
  EXPECT_EQ(toString(toExport(accQuote(ident("x")))), "`x`*");
  EXPECT_EQ(toString(preserveIdent()), "Preserve[E]");
}

// An arena lets its nodes go without their destructors only while none of
// them holds memory of its own; the leak checker sees what one would leave.
TEST(Builders, AnArenaFreesWhatItsNodesHoldOfTheirOwn) {
  NodeArena kept;
  // Made before `arena` exists, so `old` belongs to `kept` and outlives the resets below; round 1
  // can still write to it.
  PNode old = ident("old");
  NodeArena arena;
  for (int round = 0; round < 3; ++round) {
    // Sons pushed one by one outgrow the arena's array onto the heap, and a
    // comment on a node of an arena made earlier is the node's own.
    PNode list = nn(nkStmtList);
    for (int i = 0; i < 100; ++i) list->sons().push_back(ident("x"));
    // The text has to be too long for std::string's inline buffer, otherwise nothing would be
    // allocated that could leak.
    if (round == 1) old->setComment("a comment of its own, longer than a short string");
    EXPECT_EQ(list->len(), 100u);
    // `list` and its sons are gone from here on and must not be touched again.
    arena.reset();
    // Nodes made after the reset hold nothing of their own.
    EXPECT_EQ(toString(nn(nkCall, ident("f"), ident("y"))), "f(y)");
    arena.reset();
  }
}

TEST(Builders, BuildersPlaceTheVeryNodesHandedToThem) {
  PNode x = ident("x");
  PNode call = nn(nkCall, ident("f"), x, x);
  EXPECT_EQ(call->sons()[1], x);
  EXPECT_EQ(call->sons()[2], x);
  EXPECT_EQ(add(call, x), call);
  EXPECT_EQ(call->len(), 4u);
  EXPECT_EQ(toString(call), "f(x, x, x)");
}

TEST(Builders, ParameterizeAddsEOnlyWhenAsked) {
  PNode foo = ident("Foo");
  EXPECT_EQ(parameterize(foo, false), foo);
  PNode withE = parameterize(foo, true);
  EXPECT_EQ(withE->kind(), nkBracketExpr);
  EXPECT_EQ(withE->sons()[0], foo);
  EXPECT_EQ(toString(withE), "Foo[E]");
  EXPECT_EQ(toString(parameterize(TypeSpec{ident("Bar"), true})), "Bar[E]");
}

TEST(Builders, IdentDefAddsEToPlainTypesOnly) {
  auto tupleTy = [] { return nn(nkTupleTy, nn(nkIdentDefs, accQuote(ident("a")), ident("int"), newEmpty())); };
  struct {
    const char* name;
    PNode type;
    bool embeddable;
    std::string text;
  } cases[] = {
      {"plain type, embeddable", ident("Foo"), true, "x: Foo[E]"},
      {"plain type, not embeddable", ident("Foo"), false, "x: Foo"},
      {"generic value type", preserveIdent(), true, "x: Preserve[E]"},
      {"bracket expression", nn(nkBracketExpr, ident("seq"), preserveIdent()), true, "x: seq[Preserve[E]]"},
      {"tuple type", tupleTy(), true, "x: tuple[`a`: int]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag adds [E] to a bare identifier: Foo becomes Foo[E]. Preserve[E] and seq[...] are
    // bracket expressions already and the tuple is a type of its own, so these keep their text
    // although embeddable is true.
    PNode def = identDef(nullptr, ident("x"), c.type, c.embeddable);
    EXPECT_EQ(def->kind(), nkIdentDefs);
    EXPECT_EQ(def->sons()[2]->kind(), nkEmpty);
    EXPECT_EQ(toString(def), c.text);
  }
}

TEST(Builders, OrEmbedAndEmbeddingParams) {
  PNode t = ident("T");
  TypeSpec a{t, false};
  // The flags are or-ed into the first argument and its node stays: false with true gives true,
  // and a later false does not clear it.
  orEmbed(a, TypeSpec{ident("U"), true});
  EXPECT_EQ(a.node, t);
  EXPECT_TRUE(a.embeddable);
  orEmbed(a, TypeSpec{ident("U"), false});
  EXPECT_TRUE(a.embeddable);
  EXPECT_EQ(toString(embeddingParams(true)), "[E = void]");
  PNode none = embeddingParams(false);
  EXPECT_EQ(none->kind(), nkEmpty);
  // The empty node fills the generics slot of the type definition and prints nothing, so no
  // brackets follow V*.
  PNode section = nn(nkTypeSection, nn(nkTypeDef, exportIdent("V"), none, ident("int")));
  EXPECT_EQ(toString(section), "type\n  V* = int");
}

}  // namespace
}  // namespace tarnwick
