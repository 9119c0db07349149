// The type section as schemas give it: a type for every pattern kind, the
// order in which a variant's nested types are registered, the names Nim
// would take for one, and the patterns that have no Nim type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/errors.h"
#include "schema_builders.h"
#include "tarnwick/generator.h"
#include "tarnwick/tarnwick.h"

namespace {

using namespace sb;
using namespace tarnwick;

// The version clause goes in front on a line of its own, so the test texts hold definitions only,
// and the first definition stands on the second line of what is parsed.
Schema read(const std::string& defs) {
  return parsePreservesSchema("version 1 .\n" + defs, "/t/types.prs");
}

// Each entry of the type section as rendered, without the doc comments.
std::vector<std::string> typeSection(const std::string& defs) {
  // Builds the whole module, so checks on names, recursion and constructors run too; a schema
  // refused by any of them throws out of this helper instead of returning entries.
  PNode module = buildModule(read(defs));
  std::vector<std::string> out;
  // The type section is taken to be the module's second child. Putting another section before it
  // would break each test that goes through this helper.
  for (const PNode& def : module->sons().at(1)->sons()) {
    // A type definition holds its name, its generic parameters and its type, in that order, so
    // index 2 is the right-hand side.
    PNode rhs = def->sons()[2];
    // For a distinct type the doc comment is cleared on the type inside the wrapper, not on the
    // wrapper. The clearing edits the tree in place, which touches nothing else since the module
    // was built for this call.
    if (rhs->kind() == nkDistinctTy) rhs = rhs->sons()[0];
    rhs->setComment("");
    // Blanks and newlines are cut from the end only. Those inside an entry stay, as in the
    // expected "object\n  discard".
    std::string text = toString(def);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    out.push_back(text);
  }
  return out;
}

using Lines = std::vector<std::string>;

// Pins the Nim type of each pattern kind together with its generic parameter: [E = void] appears
// as soon as an embedded value can occur anywhere inside, so [int ...] has none and [any ...] has
// it.
TEST(Types, EveryPatternKindHasItsType) {
  struct Case {
    const char* defs;
    // Every entry of the section, in order. A definition that stands for a literal adds none: with
    // one = 1 and two = one, only A is listed, and its field t is BiggestInt, found through two
    // and then one.
    Lines types;
  } cases[] = {
      {"A = bool .", {"A* = distinct bool"}},
      {"A = bytes .", {"A* = distinct seq[byte]"}},
      {"A = [int ...] .", {"A* = seq[BiggestInt]"}},
      {"A = [any ...] .", {"A*[E = void] = seq[Preserve[E]]"}},
      {"A = #{string} .", {"A* = HashedSet[string]"}},
      {"A = {symbol: any ...:...} .", {"A*[E = void] = TableRef[string, Preserve[E]]"}},
      {"A = #!any .", {"A*[E = void] = Preserve[E]"}},
      {"A = #!int .", {"A* = BiggestInt"}},
      {"A = <a> .", {"A* {.record: \"a\".} = object\n  discard"}},
      {"A = <tag =foo @v int> .",
       {"A* {.record: \"tag\".} = ref object\n  `foo`*: string\n  `v`*: BiggestInt"}},
      {"A = <my-label @v any> .",
       {"A*[E = void] {.record: \"my-label\".} = ref object\n  `v`*: Preserve[E]"}},
      {"A = [@a int =x] .", {"A* = tuple[`a`: BiggestInt, `x`: string]"}},
      {"A = [@a int @rest string ...] .", {"A* = tuple[`a`: BiggestInt, `rest`: seq[string]]"}},
      {"A = [@a any @rest any ...] .",
       {"A*[E = void] = tuple[`a`: Preserve[E], `rest`: seq[Preserve[E]]]"}},
      {"A = {name: string age: int} .", {"A* = tuple[`name`: string, `age`: BiggestInt]"}},
      {"A = =a / =B_c / =dE .", {"A* {.pure.} = enum\n  `a`, `Bc`, `de`"}},
      // References name types as they are declared, and constants by the
      // type of the literal they stand for, through any chain.
      {"foo = any . A = <a @f foo> .",
       {"Foo*[E = void] = Preserve[E]", "A*[E = void] {.record: \"a\".} = ref object\n  `f`*: Foo[E]"}},
      {"one = 1 . two = one . A = <a @t two> .",
       {"A* {.record: \"a\".} = ref object\n  `t`*: BiggestInt"}},
      {"A = <a @r x.Z> .", {"A* {.record: \"a\".} = ref object\n  `r`*: x.Z"}},
      // Element types take E where they are names, and hold it already
      // where they are brackets or tuples.
      {"A = [#{any} ...] .", {"A*[E = void] = seq[HashedSet[Preserve[E]]]"}},
      {"A = {{any: any ...:...}: int ...:...} .",
       {"A*[E = void] = TableRef[TableRef[Preserve[E], Preserve[E]], BiggestInt]"}},
      {"A = [@x int {k: any} ...] .",
       {"A*[E = void] = tuple[`x`: BiggestInt, `data`: seq[tuple[`k`: Preserve[E]]]]"}},
      // A type holding a compound literal's Preserve[E] takes E.
      {"A = <r @x <<lit> [1]>> .", {"A*[E = void] {.record: \"r\".} = ref object\n  `x`*: seq[Preserve[E]]"}},
      {"X = #!any . B = X .", {"X*[E = void] = Preserve[E]", "B*[E = void] = X[E]"}},
  };
  // A mismatch is recorded and the loop goes on to the next schema, but an exception from the
  // generator ends the whole test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defs);
    EXPECT_EQ(typeSection(c.defs), c.types);
  }
}

// Gives back the final newline that typeSection cut from each entry, so that a list of entries can
// be compared with one raw string.
std::string joined(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The expected order is the kind enumeration, the member types in the order of the alternatives,
// then the variant that uses them. The literal =none still registers Shapenone, yet its branch is
// a bare discard, since a literal has no value to store.
TEST(Types, VariantRegistersItsKindEnumerationThenItsMembersBeforeItself) {
  EXPECT_EQ(joined(typeSection(
                "Shape = <circle @r double> / <rect @w double @h double> / @label string / =none .")),
            R"(ShapeKind* {.pure.} = enum
  `circle`, `rect`, `label`, `none`
Shapecircle* {.record: "circle".} = ref object
  `r`*: float64
Shaperect* {.record: "rect".} = ref object
  `w`*: float64
  `h`*: float64
Shapelabel* = string
Shapenone* = string
Shape* = ref object
  case kind*: ShapeKind
  of ShapeKind.`circle`:
      `circle`*: Shapecircle

  of ShapeKind.`rect`:
      `rect`*: Shaperect

  of ShapeKind.`label`:
      `label`*: Shapelabel

  of ShapeKind.`none`:
      discard
)");
}

// Calls nimTypeOf directly, so the name and the type table are in the test's hands and the variant
// comes back as a result instead of as an entry of the section.
TEST(Types, VariantMembersAreNamedAfterTheTypeAndTheNormalisedLabel) {
  // The kind enumeration is named by the normalised name, the members by the
  // name as handed; a reference is held as its own type and registers
  // nothing; an embeddable member takes E.
  SchemaNode shape = node(snkOr, {alt("circle", atom(akInt)), alt("Some_Thing", any()),
                                  alt("B", refTo("B"))});
  // B has to be defined here because the third alternative refers to it, and its being any is what
  // makes that branch B[E].
  Schema scm = schema({{"B", any()}, {"My_shape", shape}});
  TypeTable types;
  TypeSpec t = nimTypeOf(scm, types, shape, "My_shape");
  EXPECT_TRUE(t.embeddable);
  std::string section;
  // Walks the table in its own order, so the order of registration is checked as well. The variant
  // is not among the entries: nimTypeOf registers what the variant needs and leaves the variant
  // itself to its caller.
  for (const auto& [name, spec] : types) section += toString(spec.node) + "\n";
  EXPECT_EQ(section, R"(MyshapeKind* {.pure.} = enum
  `circle`, `Something`, `B`
My_shapecircle* = BiggestInt
My_shapeSomething*[E = void] = Preserve[E]
)");
  std::string variant = toString(t.node);
  // Cuts the trailing blanks the renderer leaves. On a text of blanks only, find_last_not_of gives
  // npos, npos + 1 wraps to 0, and the whole text is erased.
  variant.erase(variant.find_last_not_of(" \n") + 1);
  EXPECT_EQ(variant + "\n", R"(ref object
  case kind*: MyshapeKind
  of MyshapeKind.`circle`:
      `circle`*: My_shapecircle

  of MyshapeKind.`Something`:
      `something`*: My_shapeSomething[E]

  of MyshapeKind.`B`:
      `b`*: B[E]
)");
}

// A member type is named by the type's name followed by the label. V1 and Vtrue are identifiers
// and get registered; V-2, V"s" and V1.5f are not, so those alternatives exist only as back-quoted
// values of the kind enumeration.
TEST(Types, LiteralAlternativesWithoutAnIdentifierRegisterNoMember) {
  Lines types = typeSection("V = @n int / 1 / -2 / \"s\" / 1.5f / #t .");
  // The variant is registered last, so this drops V itself and leaves the enumeration and the
  // members.
  types.pop_back();
  EXPECT_EQ(joined(types), R"(VKind* {.pure.} = enum
  `n`, `1`, `-2`, `"s"`, `1.5f`, `true`
Vn* = BiggestInt
V1* = BiggestInt
Vtrue* = bool
)");
}

// T is a ref object, so its sequence of T needs no finite size. In the second schema Va is a
// sequence of V, and the cycle passes through the variant, again a ref object; the four entries
// are VKind, Va, Vb and V.
TEST(Types, RecursionThroughAnObjectIsDeclared) {
  EXPECT_EQ(typeSection("T = <t @kids [T ...]> .").size(), 1u);
  EXPECT_EQ(typeSection("V = @a [V ...] / @b int .").size(), 4u);
}

// A search for recursion must follow the types of fields and not their names. Were the field name
// T taken for a use of type T, buildModule would throw and no entry would be returned.
TEST(Types, ATupleFieldNamedAfterItsTypeIsNoRecursion) {
  EXPECT_EQ(typeSection("T = [@T int] .").size(), 1u);
  EXPECT_EQ(typeSection("t = [@x int @T int ...] .").size(), 1u);
}

// The five entries are TKind, Tp, Tq, Ty and T, so index 4 is the variant. The newline in the
// searched text makes the type name end there, and a longer type such as Tp[E] would not match.
TEST(Types, RecordAlternativeWithOneFieldHoldsItsMemberType) {
  Lines types = typeSection("T = <p @x int> / <q =c> / @y int .");
  ASSERT_EQ(types.size(), 5u);
  EXPECT_NE(types[4].find("`p`*: Tp\n"), std::string::npos) << types[4];
  EXPECT_NE(types[4].find("`q`*: Tq\n"), std::string::npos) << types[4];
}

// Returns the message of the expected kind of error. Another errors::Error comes back marked
// "wrong kind", so the comparison fails and shows what was thrown; exceptions outside that family
// pass through. The schema is parsed by the caller before the call, so a reader's error is not
// caught here.
template <typename E>
std::string failureOf(const Schema& scm) {
  try {
    buildModule(scm);
  } catch (const E& e) {
    return e.message();
  } catch (const errors::Error& e) {
    return std::string("wrong kind: ") + e.kind() + ": " + e.message();
  }
  return "<no exception>";
}

// Nim compares the first letter of a name exactly and the rest without case or underscores. Thus
// FooBar and fooBar differ as alternatives, but behind the prefix T their first letters are no
// longer first, and the member types TFoobar and Tfoobar collide.
TEST(Types, NamesNimWouldTakeForOneAreRefused) {
  struct Case {
    const char* defs;
    // Of two clashing types the later one is named first, names used by the generated code
    // counting as earlier. Alternatives, fields and procedures are named in the order they are
    // written.
    const char* message;
  } cases[] = {
      {"FooBar = int . Foobar = int .",
       "Foobar (definition Foobar) and FooBar (definition FooBar) are one Nim identifier"},
      {"T = @x int / @y string . Tx = bool .",
       "Tx (definition Tx) and Tx (a member type of T) are one Nim identifier"},
      {"Tx = bool . T = @x int / @y string .",
       "Tx (a member type of T) and Tx (definition Tx) are one Nim identifier"},
      {"shapeKind = int . Shape = @a int / @b string .",
       "ShapeKind (the kind enumeration of Shape) and ShapeKind (definition shapeKind) are one "
       "Nim identifier"},
      {"T = @fooBar int / @foobar string .", "alternatives fooBar and foobar are one Nim identifier"},
      {"C = =fooBar / =foo_bar .", "alternatives fooBar and foo_bar are one Nim identifier"},
      {"T = @FooBar int / @fooBar string .",
       "Tfoobar (a member type of T) and TFoobar (a member type of T) are one Nim identifier"},
      {"FooBar = int . T = @fooBar int / FooBar .", "branch fields fooBar and FooBar are one Nim identifier"},
      {"Kind = int . T = Kind / @b string .", "branch fields the discriminator kind and Kind are one Nim identifier"},
      {"A = <a @xY int @xy string> .", "fields xY and xy are one Nim identifier"},
      {"A = [@aB int @ab string] .", "fields aB and ab are one Nim identifier"},
      {"preserve = int .",
       "Preserve (definition preserve) and Preserve (used by the generated code) are one Nim identifier"},
      {"e = any .", "E (definition e) and E (used by the generated code) are one Nim identifier"},
      // Procedures without parameters are told apart by their names alone.
      {"foo = 1 . Foo = <foo> .",
       "procedures foo (definition foo) and foo (definition Foo) are one Nim identifier"},
      {"aB = 3 . ab = 4 .", "procedures aB (definition aB) and ab (definition ab) are one Nim identifier"},
      {"R = <r @result int> .", "the field result of R cannot be a parameter of its constructor"},
      {"R = <r @E int> .", "the field E of R cannot be a parameter of its constructor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defs);
    EXPECT_EQ(failureOf<errors::ValueError>(read(c.defs)), c.message);
  }
}

// The refusals here are of several kinds, so each case states its kind as well as its message, and
// both are compared.
TEST(Types, PatternsWithoutNimTypeAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* defs;
    std::string kind;
    std::string message;
  } cases[] = {
      {"A = <a <b @x int>> .", "ValueError",
       "no Nim type for a record nested in another pattern: <b @x int>"},
      {"A = [<b @x int>] .", "ValueError",
       "no Nim type for a record nested in another pattern: <b @x int>"},
      {"A = [@n int <b> ...] .", "ValueError", "no Nim type for a record nested in another pattern: <b>"},
      {"A = <\"x\" @a int> .", "AssertionDefect", "no Nim literal for \"x\""},
      {"A = <<rec> @l any @a int> .", "AssertionDefect", "no Nim literal for @l any"},
      {"A = <a int> .", "AssertionDefect", "no ident for snkAtom int"},
      {"A = [B] . B = int .", "AssertionDefect", "no ident for snkRef B"},
      {"A = [[@x int]] .", "AssertionDefect", "no ident for snkTuple [@x int]"},
      {"T = @a int / =|a b| .", "ValueError", "cannot write as a Nim name: a b"},
      {"A = [=|x:y|] .", "ValueError", "cannot write as a Nim name: x:y"},
      {"A = <a @x B> .", "KeyError", "key not found: B"},
      {"A = a.b.C .", "ValueError", "reference into a nested module: a.b.C"},
      {"cap = <c @x Cap.Name> .", "ValueError",
       "Cap (definition cap) and Cap (a module that a reference imports) are one Nim identifier"},
      {"P = [@x int] . Q = [@x int] .", "ValueError",
       "tuple types P and Q are one Nim type, and their conversions would be one"},
      {"a = [a ...] .", "ValueError",
       "type A contains itself (A -> A) with no object between, which Nim cannot declare"},
      {"a = [@x a] .", "ValueError",
       "type A contains itself (A -> A) with no object between, which Nim cannot declare"},
      {"x = #{kind} . kind = x .", "ValueError",
       "type X contains itself (X -> Kind -> X) with no object between, which Nim cannot declare"},
      {"T = @a int / \"\" .", "ValueError", "cannot write as a Nim name: \"\""},
      {"A = {#=#x\"B0 09 01 00 00 00 00 00 00 00 00\": int} .", "ValueError",
       "cannot write as a Nim name: 18446744073709551616"},
      {"I = @a int & @b any .", "ValueError", "Missing type generator for snkAnd & @a int & @b any"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defs);
    std::string got = "<no exception>", kind;
    try {
      // Parsing happens inside the try, unlike in failureOf, so an error raised by the reader
      // would also be compared with the expected text.
      buildModule(read(c.defs));
    } catch (const errors::Error& e) {
      got = e.message();
      kind = e.kind();
    }
    EXPECT_EQ(got, c.message);
    EXPECT_EQ(kind, c.kind);
  }
}

// An alternation needs a name, since its enumeration and members are named after it. The pattern
// here also has just one alternative, and the message shows that the missing name is what gets
// reported.
TEST(Types, OrPatternAssertions) {
  // The reader makes neither; trees built otherwise are refused as such.
  TypeTable types;
  try {
    nimTypeOf(schema({}), types, node(snkOr, {alt("a", atom(akInt))}), "");
    // Reached only if nothing was thrown. An error of another type is not caught below and fails
    // the test by escaping.
    ADD_FAILURE() << "no AssertionDefect";
  } catch (const errors::AssertionDefect& e) {
    EXPECT_EQ(e.message(), "`name != \"\"`  no name for / @a int");
  }
}

TEST(Types, DeepPatternsAreTypedAsDeepAsTheReaderReadsThem) {
  // The reader's stacks stop a sequence of sequences a little past 500.
  std::string pattern = "int";
  // Wraps the text 500 times, which the reader still accepts, so that parsing, typing and
  // rendering are all exercised at that depth.
  for (int i = 0; i < 500; ++i) pattern = "[" + pattern + " ...]";
  std::string text = renderModule(read("A = " + pattern + " ."));
  EXPECT_NE(text.find("A* = seq[seq[seq["), std::string::npos);

  // Built as a tree because the reader would refuse such a text. At 5000 levels it is far beyond
  // the generator's limit of 1000, and the generator must answer with a ValueError instead of
  // exhausting the stack.
  SchemaNode deep = atom(akInt);
  for (int i = 0; i < 5000; ++i) deep = seqOf(deep);
  EXPECT_EQ(failureOf<errors::ValueError>(schema({{"A", deep}})),
            "pattern nested deeper than 1000 levels");
}

// The key keeps the first letter, drops underscores and lowers the rest: Foo_Bar becomes Foobar,
// fOO becomes foo. Keywords follow the same rule, so oF and i_f are keywords while Of and If are
// not.
TEST(NimNames, WhatTheLexerTakesForOneName) {
  EXPECT_EQ(nimIdentKey("Foo_Bar"), "Foobar");
  EXPECT_EQ(nimIdentKey("fOO"), "foo");
  for (const char* kw : {"of", "oF", "i_f", "object", "isNot", "nil"}) EXPECT_TRUE(isNimKeyword(kw)) << kw;
  for (const char* w : {"Of", "If", "Object", "x"}) EXPECT_FALSE(isNimKeyword(w)) << w;
  for (const char* id : {"Tfoo", "T1", "Ta_b", "Té"}) EXPECT_TRUE(isNimIdentifier(id)) << id;
  // Refused are the empty name, characters outside an identifier, underscores that are leading,
  // trailing or doubled, and keywords.
  for (const char* id : {"", "T-2", "T1.5f", "T\"s\"", "Ta.b", "Ta__b", "Ta_", "_a", "of"}) {
    EXPECT_FALSE(isNimIdentifier(id)) << id;
  }
  // Between back-quotes: what Nim reads as one name (checked with nim 1.6).
  for (const char* q : {"-2", "1.5f", "\"s\"", "a.b", "1", "\"a b\"", "\"a\\\"b\"", "of", "x-y",
                        "-1.5e10", "a+b", "\"x,y\"", "true", "a(b", "@a", "a|b"}) {
    EXPECT_TRUE(canBackQuote(q)) << q;
  }
  // A space is accepted inside a complete string literal but not in a bare name. Also refused are
  // an unclosed string, an unknown escape, and numbers that break off or run into letters, such as
  // 1e and 1a.
  for (const char* q : {"", "#t", "a b", "a,b", "a;b", "a:b", "a'b", "a`b", "\"ab", "1a", "1e",
                        "a__b", "_a", "a_", "a\tb", "\"a\\qb\""}) {
    EXPECT_FALSE(canBackQuote(q)) << q;
  }
}

TEST(Predicates, MemoAnswersAsThePlainWalks) {
  // Each definition asked with and without the per-module memo: the same
  // answers, and the same failures in the same order.
  const char* schemas[] = {
      "A = B . B = C . C = 1 . D = <d @a A @e E> . E = any . F = [E ...] .",
      "A = <a B> . B = <b A any> . C = [C] .",
      "A = <a @x B @y Nope> . B = any . C = <c @z A> .",
      "A = <a @x Nope @y B> . B = any .",
      "X = Y . Y = Z . Z = Y .",
      "S = =a / =b . R = S . Q = R .",
      "A = C . B = C . C = D . D = #!any . E = <e A> .",
      "A = <a A B> . B = [Nope ...] . C = B . D = <d @c C> . F = <f D any> .",
      "C = A . A = B . B = A . D = [C ...] .",
  };
  // Writes one group per definition: a 1 or 0 for each of the three questions, or the error
  // message in brackets. A definition for which only the first holds gives "100 ".
  auto answers = [](const Schema& scm) {
    std::string out;
    for (const auto& [name, def] : scm->definitions) {
      for (int q = 0; q < 3; ++q) {
        // The try surrounds a single question, so a failure is recorded in its place and the
        // remaining questions are still asked.
        try {
          bool v = q == 0   ? isConstDefinition(scm, name, def)
                   : q == 1 ? isEmbeddable(scm, def)
                            : isSymbolEnum(scm, def);
          out += v ? "1" : "0";
        } catch (const errors::Error& e) {
          out += std::string("[") + e.message() + "]";
        }
      }
      out += " ";
    }
    return out;
  };
  for (const char* text : schemas) {
    SCOPED_TRACE(text);
    Schema scm = read(text);
    // The plain answers must be taken before the scope below exists, or both runs would use the
    // memo and the comparison would prove nothing.
    std::string plain = answers(scm);
    // The memo is not passed to the predicates; it is in force for as long as this object lives,
    // here to the end of the loop body, so each schema starts without one.
    PredicateScope memo(scm);
    EXPECT_EQ(answers(scm), plain);
  }
}

}  // namespace
