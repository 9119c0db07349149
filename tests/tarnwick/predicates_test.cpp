/*
 * Puts the generator's yes-or-no questions to hand-built patterns and compares the answers, or the
 * failures, with what is expected. The schema tests look a definition up by name and pass its node
 * along with the schema, which the predicate needs to follow local references. The node does not
 * carry the name it was found under, which decides the names expected in cycle messages and in the
 * visited set. The last test takes no schema, as it looks at Nim syntax nodes.
 */
#include <gtest/gtest.h>

#include "errors/errors.h"
#include "message_of.h"
#include "schema_builders.h"
#include "tarnwick/generator.h"

namespace {

using namespace sb;
using tarnwick::isConst;
using tarnwick::isEmbeddable;
using tarnwick::isPreserve;
using tarnwick::isSymbolEnum;

// C is constant because it leads through B to A's literal 3. D also ends in the name A, but its
// dotted form points outside the schema, so the answer is false. A binding around a literal (E)
// does not count as the literal.
TEST(Predicates, ConstantIsALiteralOrALocalReferenceChainToOne) {
  Schema scm = schema({{"A", integer(3)},
                       {"B", refTo("A")},
                       {"C", refTo("B")},
                       {"D", dotted({"other", "A"})},
                       {"E", named("x", integer(1))},
                       {"F", record("f")},
                       {"G", any()}});
  struct Case {
    const char* def;
    bool expected;
  } cases[] = {{"A", true}, {"B", true}, {"C", true}, {"D", false},
               {"E", false}, {"F", false}, {"G", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.def);
    EXPECT_EQ(isConst(scm, scm->definitions.at(c.def)), c.expected);
  }
}

// A's node is a reference to B, so a walk from it meets B, then A, then B again, and B is
// reported. isConstDefinition is also told the starting name, so there A is the first to repeat.
TEST(Predicates, ReferenceCycleEndsInValueErrorNamingADefinition) {
  Schema two = schema({{"A", refTo("B")}, {"B", refTo("A")}});
  Schema one = schema({{"A", refTo("A")}});
  EXPECT_EQ(messageOf<errors::ValueError>([&] { isConst(two, two->definitions.at("A")); }),
            "cyclic definition of B");
  EXPECT_EQ(messageOf<errors::ValueError>([&] { isConst(one, one->definitions.at("A")); }),
            "cyclic definition of A");
  EXPECT_EQ(messageOf<errors::ValueError>([&] { isSymbolEnum(two, two->definitions.at("B")); }),
            "cyclic definition of A");
  // Asked about a definition by name, the cycle is reported under that name.
  EXPECT_EQ(messageOf<errors::ValueError>(
                [&] { tarnwick::isConstDefinition(two, "A", two->definitions.at("A")); }),
            "cyclic definition of A");
  // The visited names end the walk on their own.
  EXPECT_FALSE(isEmbeddable(two, two->definitions.at("A")));
}

// In B the literal 1 does not settle the question, so the undefined second element has to be
// looked up.
TEST(Predicates, UndefinedLocalReferenceIsAKeyError) {
  Schema scm = schema({{"A", refTo("Nope")}, {"B", tuple({integer(1), refTo("Nope")})}});
  EXPECT_EQ(messageOf<errors::KeyError>([&] { isConst(scm, scm->definitions.at("A")); }),
            "key not found: Nope");
  EXPECT_EQ(messageOf<errors::KeyError>([&] { isEmbeddable(scm, scm->definitions.at("B")); }),
            "key not found: Nope");
  EXPECT_EQ(messageOf<errors::KeyError>([&] { isSymbolEnum(scm, scm->definitions.at("A")); }),
            "key not found: Nope");
}

// RecA is true by way of RecB, which refers back to RecA before its own `any`: a name already
// visited is passed over and the search goes on. SelfTuple holds nothing but itself and comes out
// false.
TEST(Predicates, EmbeddableWhenAnyIsReachable) {
  Schema scm = schema({
      {"Any", any()},
      {"Atom", atom(akInt)},
      {"Lit", integer(1)},
      {"EmbAny", embedded(any())},
      {"EmbInt", embedded(atom(akInt))},
      {"RecAny", record("r", {named("v", any())})},
      {"RecAtoms", record("r", {atom(akInt), atom(akString)})},
      {"DictAny", node(snkDictionary, {sym("k"), atom(akInt), sym("j"), any()})},
      {"DictInts", node(snkDictionary, {sym("k"), atom(akInt)})},
      {"DictOfAny", dictOf(atom(akSymbol), any())},
      {"SelfTuple", tuple({refTo("SelfTuple")})},
      {"RecA", record("a", {refTo("RecB")})},
      {"RecB", record("b", {refTo("RecA"), any()})},
      {"Twice", tuple({refTo("Atom"), refTo("Atom")})},
      {"Other", dotted({"other", "Any"})},
      {"OrAlt", node(snkOr, {alt("x", atom(akInt)), alt("y", any())})},
  });
  struct Case {
    const char* def;
    bool expected;
  } cases[] = {{"Any", true},       {"Atom", false},    {"Lit", false},      {"EmbAny", true},
               {"EmbInt", false},   {"RecAny", true},   {"RecAtoms", false}, {"DictAny", true},
               {"DictInts", false}, {"DictOfAny", true}, {"SelfTuple", false}, {"RecA", true},
               {"RecB", true},      {"Twice", false},   {"Other", false},    {"OrAlt", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.def);
    EXPECT_EQ(isEmbeddable(scm, scm->definitions.at(c.def)), c.expected);
  }
}

// In Early the first element decides the answer, so the undefined name is not looked up. In Late
// the lookup fails before the `any` is reached.
TEST(Predicates, EmbeddableStopsAtTheFirstAnyLeftToRight) {
  Schema scm = schema({{"Early", tuple({any(), refTo("Nope")})}, {"Late", tuple({refTo("Nope"), any()})}});
  EXPECT_TRUE(isEmbeddable(scm, scm->definitions.at("Early")));
  EXPECT_THROW(isEmbeddable(scm, scm->definitions.at("Late")), errors::KeyError);
}

// T is absent from the set because its node was passed without a name; the second B adds nothing.
TEST(Predicates, EmbeddableSharesTheVisitedNamesOfOneQuestion) {
  Schema scm = schema({{"B", atom(akInt)}, {"T", tuple({refTo("B"), refTo("B")})}});
  std::unordered_set<std::string> visited;
  EXPECT_FALSE(isEmbeddable(scm, scm->definitions.at("T"), visited));
  EXPECT_EQ(visited, (std::unordered_set<std::string>{"B"}));
}

// A reference to a whole enumeration is followed (RefAB), but one standing as an alternative is
// not, so ViaRef is false though S is a symbol. Empty is true because no alternative breaks the
// rule.
TEST(Predicates, SymbolEnumNeedsEverySymbolAlternative) {
  Schema scm = schema({
      {"AB", node(snkOr, {alt("a", sym("a")), alt("b", sym("b"))})},
      {"ABC", node(snkOr, {alt("a", sym("a")), alt("b", sym("b")), alt("c", atom(akInt))})},
      {"RefAB", refTo("AB")},
      {"S", sym("s")},
      {"ViaRef", node(snkOr, {alt("a", sym("a")), alt("S", refTo("S"))})},
      {"ViaNamed", node(snkOr, {alt("a", sym("a")), alt("b", named("b", sym("b")))})},
      {"Ints", node(snkOr, {alt("1", integer(1)), alt("2", integer(2))})},
      {"Empty", node(snkOr)},
      {"NotOr", sym("a")},
  });
  struct Case {
    const char* def;
    bool expected;
  } cases[] = {{"AB", true},    {"ABC", false},  {"RefAB", true}, {"ViaRef", false},
               {"ViaNamed", false}, {"Ints", false}, {"Empty", true}, {"NotOr", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.def);
    EXPECT_EQ(isSymbolEnum(scm, scm->definitions.at(c.def)), c.expected);
  }
}

TEST(Predicates, LongReferenceChainsNeedNoDeepStack) {
  // Each definition names the next; the last is `any`.
  const int n = 100000;
  std::vector<std::pair<std::string, SchemaNode>> defs;
  // D99999 refers to D100000, added after the loop. One stack frame per reference would mean a
  // hundred thousand frames.
  for (int i = 0; i < n; ++i) defs.emplace_back("D" + std::to_string(i), refTo("D" + std::to_string(i + 1)));
  defs.emplace_back("D" + std::to_string(n), any());
  Schema scm = schema(std::move(defs));
  const SchemaNode& first = scm->definitions.at("D0");
  EXPECT_FALSE(isConst(scm, first));
  EXPECT_TRUE(isEmbeddable(scm, first));
  EXPECT_FALSE(isSymbolEnum(scm, first));
}

// The type parameter is required, and a larger type that merely contains the generic value type
// does not count.
TEST(Predicates, PreserveIsTheGenericValueTypeItself) {
  using namespace tarnwick;
  EXPECT_TRUE(isPreserve(preserveIdent()));
  EXPECT_TRUE(isPreserve(parameterize(ident("Preserve"), true)));
  EXPECT_FALSE(isPreserve(ident("Preserve")));
  EXPECT_FALSE(isPreserve(nn(nkBracketExpr, ident("seq"), preserveIdent())));
}

}  // namespace
