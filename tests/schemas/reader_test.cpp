#include <gtest/gtest.h>

#include "preserves/schemas/actions.h"
#include "read_helpers.h"

namespace preserves::schemas {
namespace {

using namespace testing;

struct TextCase {
  const char* text;
  const char* expected;  // see outcome()
};

void check(const TextCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(outcome(cases[i].text), cases[i].expected);
  }
}
#define CHECK_ALL(cases) check(cases, sizeof(cases) / sizeof(cases[0]))

const char* kNoVersion = "ValueError: missing or invalid Preserves schema version";

TEST(SchemaDocument, LayoutSpacingAndComments) {
  const TextCase cases[] = {
      {"version 1 . A = int .", "A=Atom(int);"},
      {"version 1. A = int.", "A=Atom(int);"},
      {"version 1 . A = Foo.", "refused"},
      {"version 1 . A = Foo .", "A=Ref(Foo);"},
      {"version 1 . A = Foo..Bar .", "A=Ref(Foo,,Bar);"},
      {"version 1 . A = Foo.1 .", "A=Ref(Foo,1);"},
      {"@anything\nversion 1 .", ""},
      {" @anything\nversion 1 .", "refused"},
      {"version 1 .\n@x\n", "refused"},
      {"@x", "refused"},
      {"", "refused"},
      {"   ", "refused"},
      {"version 1 . ; note", "refused"},
      {"version 1 . ; note\n", ""},
      {"version ;c\n1 .", ""},
      {"\tversion\v1\f.\r\nA\t=\vint\f.", "A=Atom(int);"},
      {"version 1 , A = int .", "refused"},
      {"version 1 . A_b = int .", "refused"},
      {"version 1 . A-b = int .", "refused"},
      {"version 1 . 1A = int .", "refused"},
      {"version 1 . A\xc3\xa9 = int .", "refused"},
      {"version 1 . B = int . A = string .", "B=Atom(int);A=Atom(string);"},
  };
  CHECK_ALL(cases);
}

TEST(SchemaDocument, VersionClause) {
  const TextCase cases[] = {
      {"version 1 .", ""},
      {"A = int .", kNoVersion},
      {"version 2 .", "refused"},
      {"version 1 . version 1 .", ""},
      {"version 01 .", ""},
      {"version 99999999999999999999 .", "ValueError: Parsed integer outside of valid range"},
      {"version 1 . version 2 .", "refused"},
      // Empty digits leave the version as it is.
      {"version 1 . version .", ""},
      // The keyword is a plain prefix: once the version is 1 these names are
      // version clauses lacking their ".".
      {"version 1 . versions = int .", "refused"},
      {"version 1 . version = int .", "refused"},
      {"version 1 . versionX = int .", "refused"},
      {"versions = int . version 1 .", "versions=Atom(int);"},
      {"versionX = int . version 1 .", "versionX=Atom(int);"},
      // Digits after the keyword are stored before the clause is judged.
      {"version1 = int .", "refused"},
      {"version2 = int .", kNoVersion},
      {"version2 = int . version 1 .", "version2=Atom(int);"},
      {"version 1 . version2 = int .", kNoVersion},
  };
  CHECK_ALL(cases);
}

TEST(SchemaDocument, EmbeddedTypeClause) {
  const TextCase cases[] = {
      {"version 1 . embeddedType #f .", ""},
      {"version 1 . embeddedType Foo.Bar .", "et=Foo.Bar;"},
      {"version 1 . embeddedType Foo. .", "et=Foo.;"},
      {"version 1 . embeddedType #t .", "refused"},
      {"version 1 . embeddedType #f . embeddedType Foo.Bar .", "et=Foo.Bar;"},
      {"version 1 . embeddedType Foo.Bar . embeddedType #f .", "refused"},
      {"version 1 . embeddedType Foo . embeddedType Foo .", "refused"},
      {"version 1 . embeddedTypeX = int .", "refused"},
      {"version 1 . embeddedType #f . embeddedTypeX = int .", "refused"},
      {"version 1 . embeddedType Foo . embeddedTypeX = int .", "et=Foo;embeddedTypeX=Atom(int);"},
  };
  CHECK_ALL(cases);
}

TEST(SchemaDocument, IncludeKeywordIsAPlainPrefix) {
  const TextCase cases[] = {
      {"include = int . version 1 .", "include=Atom(int);"},
      // An include clause of the bare word X, run before "=" is seen.
      {"version 1 . includeX = int .", "IOError: cannot open: /d/X"},
      {"version 1 . include \"a b.prs\" .", "IOError: cannot open: /d/a b.prs"},
      {"version 1 . include \"a b.prs .", "refused"},
  };
  CHECK_ALL(cases);
}

TEST(SchemaDocument, DuplicateDefinitionIsRaisedBeforeTheClauseEnds) {
  EXPECT_EQ(outcome("version 1 . A = int . A = string"), "ValueError: duplicate definition of A");
  EXPECT_EQ(outcome("version 1 . A = int . B = any . A = string ."),
            "ValueError: duplicate definition of A");
}

TEST(SchemaDocument, FailureQuotesTheTextBeforeTheFurthestOffset) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  const Case cases[] = {
      {"", ""},
      {"version 1 . A = int", "version 1 . A = int"},
      {"version 1 . )x", "version 1 . )"},
      {"version 1 . A = [int string", "version 1 . A = [int string"},
      // The clause fails at "c"; the or-pattern tested for a "/" there too.
      {"version 1 . X = a / b c .", "version 1 . X = a / b "},
      // The final reading (the reference a) fails at the "/" or "&", but the
      // abandoned or- and and-pattern tries looked for an alternative or a
      // part after it.
      {"version 1 . X = a / .", "version 1 . X = a / "},
      {"version 1 . X = a & .", "version 1 . X = a & "},
      // The literal fails at the space before its ">"; read as a record
      // labelled <lit> with the field 5, a further field is looked for one
      // byte later, at the ">".
      {"version 1 . X = <<lit> 5 > .", "version 1 . X = <<lit> 5 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parsePreservesSchema(c.text, "/some/where.prs");
      FAIL() << "no exception";
    } catch (const errors::ValueError& e) {
      EXPECT_EQ(e.message(), std::string("failed to parse /some/where.prs:\n") + c.quoted);
    }
  }
}

// The node stack as the actions leave it, seen through match() itself.
struct Matched {
  ParseState p;
  Matched() {
    p.filepath = kPath;
    p.schema = std::make_shared<SchemaObj>();
  }
};

TEST(NodeStackWhileReading, EmbeddedTypeLeavesItsReferenceUntilTheNextDefinition) {
  Matched m;
  match("version 1 . embeddedType Foo.Bar .", m.p);
  ASSERT_EQ(m.p.stack.size(), 1u);
  EXPECT_EQ(m.p.stack[0].pos, 25);
  EXPECT_EQ(describe(m.p.stack[0].node), "Ref(Foo,Bar)");
  Matched n;
  match("version 1 . embeddedType Foo . X = int .", n.p);
  EXPECT_TRUE(n.p.stack.empty());
}

TEST(NodeStackWhileReading, OrPatternGathersWhatAFailedAlternativeLeftInARefusedText) {
  // The record alternative reads its field int, then fails for want of ">".
  // The or-pattern of a and b takes that leftover too and is stored; the
  // clause then lacks its "." and the text is refused.
  Matched m;
  EXPECT_THROW(match("version 1 . X = a / b / <c int", m.p), errors::ValueError);
  EXPECT_EQ(describe(m.p.schema->definitions.at("X")),
            "Or(Alt[a](Ref(a)) Alt[b](Ref(b)) Atom(int))");
  EXPECT_TRUE(m.p.stack.empty());
}

TEST(SchemaDocument, ResultHasVersionOneAndDefinitionsInReadingOrder) {
  Schema s = parsePreservesSchema("version 1 . embeddedType Cap . Z = int . A = <a @x int> .",
                                  kPath);
  EXPECT_EQ(s->version, 1);
  EXPECT_EQ(s->embeddedType, "Cap");
  ASSERT_EQ(s->definitions.size(), 2u);
  EXPECT_EQ(s->definitions.begin()->first, "Z");
  EXPECT_EQ(toString(s->definitions.at("A")), "<a @x int>");
}

}  // namespace
}  // namespace preserves::schemas
