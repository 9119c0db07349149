/*
 * Reads small pattern texts as the definition of X in a one-clause schema and compares the
 * outcome, as a string, with the one a table row expects. Each test holds a table for one group of
 * notations and passes it to check, which sends the rows one by one through readX. A row ends as a
 * description of the node tree, as "refused" when the text does not match, or as the kind and
 * message of another error. Rows share no state here, so they can be added or reordered freely.
 */
#include <gtest/gtest.h>

#include "read_helpers.h"

namespace preserves::schemas {
namespace {

using namespace testing;

struct PatternCase {
  // readX puts this between "X = " and " .", so a row has no closing dot of its own. "Foo." is
  // therefore read from "X = Foo. .", where the first dot belongs to the reference.
  const char* pattern;
  // Compared whole, after readX cuts "X=" and the last ";": "X=Atom(int);" has 12 characters, and
  // substr(2, 9) leaves "Atom(int)".
  const char* expected;  // description of X, "refused", or "KIND: MESSAGE"
};

// EXPECT_EQ lets the loop go on after a mismatch, so one run reports all the wrong rows of a
// table. An exception not derived from errors::Error is not caught by outcome and ends the table
// early.
void check(const PatternCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].pattern);
    EXPECT_EQ(readX(cases[i].pattern), cases[i].expected);
  }
}
// The count comes from sizeof, so the argument must be the array itself; a pointer to its first
// row would give a wrong count.
#define CHECK_ALL(cases) check(cases, sizeof(cases) / sizeof(cases[0]))

// Atom words win over references and need no boundary after them. "intx" reads as int and leaves
// "x", which cannot continue the clause. A reference keeps its empty components, so "Foo..Bar" has
// three: Foo, an empty one and Bar.
TEST(SimplePatterns, AnyAtomsAndReferences) {
  const PatternCase cases[] = {
      {"any", "Any"},
      {"bool", "Atom(bool)"},
      {"float", "Atom(float)"},
      {"double", "Atom(double)"},
      {"int", "Atom(int)"},
      {"string", "Atom(string)"},
      {"bytes", "Atom(bytes)"},
      {"symbol", "Atom(symbol)"},
      {"foo", "Ref(foo)"},
      {"a.b.C", "Ref(a,b,C)"},
      {"Foo.", "Ref(Foo,)"},
      {"Foo..Bar", "Ref(Foo,,Bar)"},
      {"Foo.1", "Ref(Foo,1)"},
      // Atom words are plain prefixes: what follows them is left over.
      {"integer", "refused"},
      {"anything", "refused"},
      {"boolean", "refused"},
      {"symbols", "refused"},
      {"intx", "refused"},
      {"int.x", "refused"},
  };
  CHECK_ALL(cases);
}

// "#!" and "=" must touch what they apply to, hence the refused "#! any" and "= foo". "#!" accepts
// another "#!" but not a record, and "=" takes symbols only, so the number in "=1" is refused.
TEST(SimplePatterns, EmbeddedAndLiterals) {
  // Numbers stop at the first character that does not fit: "15f" is 15 with "f" left over, and
  // "01" is 0 with "1" left over. Byte strings lose their spelling, so the hex and base64 rows
  // both come out as #"ab".
  const PatternCase cases[] = {
      {"#!any", "Embedded(Any)"},
      {"#!#!int", "Embedded(Embedded(Atom(int)))"},
      {"#! any", "refused"},
      {"#!<foo>", "refused"},
      {"=foo", "Lit(foo)"},
      {"==", "Lit(=)"},
      {"=+", "Lit(+)"},
      {"=foo.bar", "Lit(foo.bar)"},
      {"= foo", "refused"},
      {"=1", "refused"},
      {"=-", "refused"},
      {"<<lit> 5>", "Lit(5)"},
      {"<<lit>5>", "Lit(5)"},
      {"<<lit>,5>", "Lit(5)"},
      {"<<lit> 5 >", "refused"},
      {"<<lit> foo>", "Lit(foo)"},
      {"<<lit><foo 1>>", "Lit(<foo 1>)"},
      {"<<lit> [1 2]>", "Lit([1 2])"},
      // No literal: a record whose label is the record value <lit>.
      {"<<lit>>", "Rec(Lit(<lit>))"},
      {"#t", "Lit(#t)"},
      {"#f", "Lit(#f)"},
      {"#true", "refused"},
      {"1.5f", "Lit(1.5f)"},
      {"1.5", "Lit(1.5)"},
      {"-1.5", "Lit(-1.5)"},
      {"15", "Lit(15)"},
      {"0", "Lit(0)"},
      {"-3", "Lit(-3)"},
      {"15f", "refused"},
      {"1.", "refused"},
      {".5", "refused"},
      {"00", "refused"},
      {"01", "refused"},
      {"1E5", "refused"},
      {"\"s\"", "Lit(\"s\")"},
      {"#\"a b\"", "Lit(#\"a b\")"},
      {"#x\"6162\"", "Lit(#\"ab\")"},
      {"#[YWI=]", "Lit(#\"ab\")"},
  };
  CHECK_ALL(cases);
}

// The dots are one token, and so is "...:...": a space before it is fine, one inside it is not.
// "#{" and "}" allow no inner space, unlike the brackets and braces. The key here is a pattern, so
// "a" becomes Ref(a), while the same key in a plain dictionary is Lit(a).
TEST(SimplePatterns, SequenceSetAndDictionaryOf) {
  const PatternCase cases[] = {
      {"[int ...]", "SeqOf(Atom(int))"},
      {"[ int ... ]", "SeqOf(Atom(int))"},
      {"[int...]", "SeqOf(Atom(int))"},
      {"[int ... ]", "SeqOf(Atom(int))"},
      {"[int. ..]", "refused"},
      {"[#{int} ...]", "SeqOf(SetOf(Atom(int)))"},
      {"#{int}", "SetOf(Atom(int))"},
      {"#{#{int}}", "SetOf(SetOf(Atom(int)))"},
      {"#{ int }", "refused"},
      {"#{int }", "refused"},
      {"#{ int}", "refused"},
      {"#{}", "refused"},
      {"#{int string}", "refused"},
      {"#{<foo>}", "refused"},
      {"{symbol: int ...:...}", "DictOf(Atom(symbol) Atom(int))"},
      {"{symbol:int ...:...}", "DictOf(Atom(symbol) Atom(int))"},
      {"{ symbol : int ...:... }", "DictOf(Atom(symbol) Atom(int))"},
      {"{symbol: int ... : ...}", "refused"},
      {"{@a symbol: int ...:...}", "refused"},
      {"{a: int ...:...}", "DictOf(Ref(a) Atom(int))"},
  };
  CHECK_ALL(cases);
}

// The first item after "<" is a value and becomes a literal label, while "<<rec>" makes the label
// a pattern, so "foo" turns from Lit(foo) into Ref(foo). No space may precede ">". A name goes on
// simple patterns only: "<foo <bar>>" is read, "<foo @a <bar>>" is refused.
TEST(CompoundPatterns, Records) {
  // Fields need no separator. In "<foo integer>" the atom int is taken first and "eger" becomes a
  // reference of its own; in "<foo 15f>" the same happens to 15 and "f".
  const PatternCase cases[] = {
      {"<foo>", "Rec(Lit(foo))"},
      {"<foo int>", "Rec(Lit(foo) Atom(int))"},
      {"< foo int>", "Rec(Lit(foo) Atom(int))"},
      {"<,foo int>", "Rec(Lit(foo) Atom(int))"},
      {"<foo @a int @b string>", "Rec(Lit(foo) Named[a](Atom(int)) Named[b](Atom(string)))"},
      {"<a @x int>", "Rec(Lit(a) Named[x](Atom(int)))"},
      {"<foo int >", "refused"},
      {"<>", "refused"},
      {"<foo, int>", "refused"},
      {"<foo,int>", "refused"},
      {"<foo\n  @a int\n  @b string>", "Rec(Lit(foo) Named[a](Atom(int)) Named[b](Atom(string)))"},
      {"<foo\n  @a int\n>", "refused"},
      {"<foo ;c\n int>", "Rec(Lit(foo) Atom(int))"},
      {"<foo <bar>>", "Rec(Lit(foo) Rec(Lit(bar)))"},
      {"<foo @a [int ...]>", "Rec(Lit(foo) Named[a](SeqOf(Atom(int))))"},
      {"<foo @a <bar>>", "refused"},
      {"<foo @a>", "refused"},
      {"<foo integer>", "Rec(Lit(foo) Atom(int) Ref(eger))"},
      {"<foo intstring>", "Rec(Lit(foo) Atom(int) Atom(string))"},
      {"<fooint>", "Rec(Lit(fooint))"},
      {"<foo 15f>", "Rec(Lit(foo) Lit(15) Ref(f))"},
      {"<[1 2] int>", "Rec(Lit([1 2]) Atom(int))"},
      {"<<foo> int>", "Rec(Lit(<foo>) Atom(int))"},
      {"<\"s\" @x int>", "Rec(Lit(\"s\") Named[x](Atom(int)))"},
      {"<<rec> foo int>", "Rec(Ref(foo) Atom(int))"},
      {"<<rec>foo int>", "Rec(Ref(foo) Atom(int))"},
      {"<<rec> =foo @a int>", "Rec(Lit(foo) Named[a](Atom(int)))"},
      {"<<rec> foo>", "Rec(Ref(foo))"},
      {"<<rec> <<rec> a b> c>", "Rec(Rec(Ref(a) Ref(b)) Ref(c))"},
      {"<<rec>>", "Rec(Lit(<rec>))"},
      {"<<rec> >", "refused"},
      {"<<rec> a", "refused"},
  };
  CHECK_ALL(cases);
}

// What stands before the dots decides the kind. One simple pattern gives SeqOf; none, several, or
// a single record give VarTuple. In "[[a b ...] [c ...] ...]" the outer list has two elements and
// is a VarTuple, as is the first inner one, but "[c ...]" is a SeqOf.
TEST(CompoundPatterns, TuplesAndVariableTuples) {
  // A name runs over letters and digits and must start with a letter. "@aint" is refused because
  // the name takes all of "aint" and leaves no pattern, whereas "#" or "=" ends the name without a
  // space.
  const PatternCase cases[] = {
      {"[]", "Tuple()"},
      {"[ ]", "Tuple()"},
      {"[int]", "Tuple(Atom(int))"},
      {"[int int]", "Tuple(Atom(int) Atom(int))"},
      {"[ int string ]", "Tuple(Atom(int) Atom(string))"},
      {"[@a int @b string]", "Tuple(Named[a](Atom(int)) Named[b](Atom(string)))"},
      {"[@a1 int]", "Tuple(Named[a1](Atom(int)))"},
      {"[@a#!any]", "Tuple(Named[a](Embedded(Any)))"},
      {"[@a=foo]", "Tuple(Named[a](Lit(foo)))"},
      {"[intint]", "Tuple(Atom(int) Atom(int))"},
      {"[integer]", "Tuple(Atom(int) Ref(eger))"},
      {"[int,string]", "refused"},
      {"[,int]", "refused"},
      {"[@ a int]", "refused"},
      {"[@1 int]", "refused"},
      {"[@a_b int]", "refused"},
      {"[@aint]", "refused"},
      {"[@a <foo>]", "refused"},
      {"[int string ...]", "VarTuple(Atom(int) Atom(string))"},
      {"[int string...]", "VarTuple(Atom(int) Atom(string))"},
      {"[<foo> ...]", "VarTuple(Rec(Lit(foo)))"},
      {"[...]", "VarTuple()"},
      {"[ ... ]", "VarTuple()"},
      {"[[a b ...] [c ...] ...]", "VarTuple(VarTuple(Ref(a) Ref(b)) SeqOf(Ref(c)))"},
      {"[int string ... int]", "refused"},
  };
  CHECK_ALL(cases);
}

// Keys are values and come out as literals, alternating with their patterns in one flat list: four
// entries give eight children, in text order. An entry's pattern must be simple, so a set is
// accepted but a record or a tuple is refused. Commas may stand before a key, not before the colon
// or the closing brace.
TEST(CompoundPatterns, Dictionaries) {
  const PatternCase cases[] = {
      {"{}", "Dict()"},
      {"{ }", "Dict()"},
      {"{a: int}", "Dict(Lit(a) Atom(int))"},
      {"{a:int}", "Dict(Lit(a) Atom(int))"},
      {"{ a : int }", "Dict(Lit(a) Atom(int))"},
      {"{a: int b: string}", "Dict(Lit(a) Atom(int) Lit(b) Atom(string))"},
      {"{a: intb: string}", "Dict(Lit(a) Atom(int) Lit(b) Atom(string))"},
      {"{a: int, b: string}", "Dict(Lit(a) Atom(int) Lit(b) Atom(string))"},
      {"{,a: int}", "Dict(Lit(a) Atom(int))"},
      {"{a: @x int}", "Dict(Lit(a) Named[x](Atom(int)))"},
      {"{a: #{int}}", "Dict(Lit(a) SetOf(Atom(int)))"},
      {"{a.b: int}", "Dict(Lit(a.b) Atom(int))"},
      {"{\"k\": int 1: any [1]: bool <r>: string}",
       "Dict(Lit(\"k\") Atom(int) Lit(1) Any Lit([1]) Atom(bool) Lit(<r>) Atom(string))"},
      {"{a: @x =foo b: int}", "Dict(Lit(a) Named[x](Lit(foo)) Lit(b) Atom(int))"},
      {"{a: int,}", "refused"},
      {"{a ,: int}", "refused"},
      {"{a:b: int}", "refused"},
      {"{a: <foo>}", "refused"},
      {"{a: [int string]}", "refused"},
  };
  CHECK_ALL(cases);
}

// The schema grammar only finds where a value ends; its text then goes to the Preserves text
// reader, whose errors pass through with their own kind and message instead of becoming "refused".
// Integers must fit 64 signed bits: 9223372036854775807 is read and the next one raises a
// ValueError.
TEST(ValuesInSchemas, TextHandedOverIsReadAgain) {
  // Space rules differ by place: a vertical tab is skipped after "{" but not after "<". The base64
  // location counts from zero, so the "=" in "AA=A" is at 2.
  const PatternCase cases[] = {
      {"<<lit>,;c\n5>", "Lit(5)"},
      {"<;c\n5 int>", "Rec(Lit(5) Atom(int))"},
      {"{;c\n5: int}", "Dict(Lit(5) Atom(int))"},
      {"{\v5: int}", "Dict(Lit(5) Atom(int))"},
      {"<\v5 int>", "refused"},
      {"=a.b", "Lit(a.b)"},
      {"<<lit> a.b>", "Lit(a.b)"},
      {"=|a b|", "Lit(a b)"},
      {"<<lit> [#\"ab\" 2.5f]>", "Lit([#\"ab\" 2.5f])"},
      {"<[#\"ab\"] int>", "Rec(Lit([#\"ab\"]) Atom(int))"},
      {"9223372036854775807", "Lit(9223372036854775807)"},
      {"-9223372036854775808", "Lit(-9223372036854775808)"},
      {"9223372036854775808", "ValueError: Parsed integer outside of valid range"},
      {"<<lit> [1 9223372036854775808]>", "ValueError: Parsed integer outside of valid range"},
      {"<9223372036854775808 int>", "ValueError: Parsed integer outside of valid range"},
      // Read in the or-pattern try already, which is abandoned afterwards.
      {"99999999999999999999", "ValueError: Parsed integer outside of valid range"},
      {"#[AA=A]", "ValueError: Invalid base64 format character `=` (ord 61) at location 2."},
      {"#x\"01 02\"", "Lit(#[AQI=])"},
      {"\"a\\\"b\"", "Lit(\"a\\\"b\")"},
      {"<<lit> #=#x\"b5 91 84\">", "Lit([1])"},
      {"<<lit> #=#x\"87\">", "ValueError: invalid Preserves stream"},
      {"<<lit> #=#x\"\">", "IOError: cannot read from stream"},
      // The text reader drops annotations.
      {"<<lit>@a 5>", "Lit(5)"},
      {"<@a b int>", "Rec(Lit(b) Atom(int))"},
      {"{@a b: int}", "Dict(Lit(b) Atom(int))"},
  };
  CHECK_ALL(cases);
}

// Every alternative needs a label, given by "@name" or taken from a reference, a literal or a
// record's symbol label. "[int ...]" offers none and is refused until it is named. A bare word is
// a reference here, so "int / string" gives Ref(int), while "@x int" gives Atom(int).
TEST(Alternatives, OrPatterns) {
  // At least two alternatives are needed: "/ a" is refused, and "<r int>" alone stays a plain
  // record.
  const PatternCase cases[] = {
      {"a / b", "Or(Alt[a](Ref(a)) Alt[b](Ref(b)))"},
      {"/ a / b", "Or(Alt[a](Ref(a)) Alt[b](Ref(b)))"},
      {"a/b", "Or(Alt[a](Ref(a)) Alt[b](Ref(b)))"},
      {"a /b", "Or(Alt[a](Ref(a)) Alt[b](Ref(b)))"},
      {"a/ b", "Or(Alt[a](Ref(a)) Alt[b](Ref(b)))"},
      {"a / b / c", "Or(Alt[a](Ref(a)) Alt[b](Ref(b)) Alt[c](Ref(c)))"},
      {"/ a", "refused"},
      {"a /", "refused"},
      {"// a / b", "refused"},
      {"a // b", "refused"},
      {"@x int / @y string", "Or(Alt[x](Atom(int)) Alt[y](Atom(string)))"},
      {"/ @a int / @b string", "Or(Alt[a](Atom(int)) Alt[b](Atom(string)))"},
      {"@x=foo / @y #{int}", "Or(Alt[x](Lit(foo)) Alt[y](SetOf(Atom(int))))"},
      {"@x<foo> / @y [int ...]", "Or(Alt[x](Rec(Lit(foo))) Alt[y](SeqOf(Atom(int))))"},
      {"@xint / @y string", "refused"},
      {"@ x int / @y int", "refused"},
      {"@x / @y int", "refused"},
      {"@x\nint / <y>", "Or(Alt[x](Atom(int)) Alt[y](Rec(Lit(y))))"},
      {"@x int", "refused"},
      {"<r @x int> / <q>", "Or(Alt[r](Rec(Lit(r) Named[x](Atom(int)))) Alt[q](Rec(Lit(q))))"},
      {"<foo@x int> / <bar>", "Or(Alt[foo](Rec(Lit(foo) Named[x](Atom(int)))) Alt[bar](Rec(Lit(bar))))"},
      {"<foo int string> / <bar>",
       "Or(Alt[foo](Rec(Lit(foo) Atom(int) Atom(string))) Alt[bar](Rec(Lit(bar))))"},
      {"<foo <bar int>> / <baz>",
       "Or(Alt[foo](Rec(Lit(foo) Rec(Lit(bar) Atom(int)))) Alt[baz](Rec(Lit(baz))))"},
      {"<foo > / <bar>", "refused"},
      {"< foo> / <bar>", "refused"},
      {"<a.b> / <c>", "refused"},
      {"<1a> / <c>", "refused"},
      {"<foo\n  @a int\n  @b string> / <bar>",
       "Or(Alt[foo](Rec(Lit(foo) Named[a](Atom(int)) Named[b](Atom(string)))) Alt[bar](Rec(Lit(bar))))"},
      {"<foo\n  @a int\n> / <bar>", "refused"},
      {"<foo int ;c\n> / <bar>", "refused"},
      {"int / string", "Or(Alt[int](Ref(int)) Alt[string](Ref(string)))"},
      {"any / <foo>", "Or(Alt[any](Ref(any)) Alt[foo](Rec(Lit(foo))))"},
      {"Foo.Bar / =baz", "Or(Alt[Foo.Bar](Ref(Foo,Bar)) Alt[baz](Lit(baz)))"},
      {"foo / a.b.C", "Or(Alt[foo](Ref(foo)) Alt[a.b.C](Ref(a,b,C)))"},
      {"Foo. / Bar", "Or(Alt[Foo.](Ref(Foo,)) Alt[Bar](Ref(Bar)))"},
      {"@n [int ...] / @m <r int>", "Or(Alt[n](SeqOf(Atom(int))) Alt[m](Rec(Lit(r) Atom(int))))"},
      {"[int ...] / <foo>", "refused"},
      {"#!int / <foo>", "refused"},
      {"{a: int} / <foo>", "refused"},
      {"@a [int ...] / <foo>", "Or(Alt[a](SeqOf(Atom(int))) Alt[foo](Rec(Lit(foo))))"},
      {"@e #!int / <foo>", "Or(Alt[e](Embedded(Atom(int))) Alt[foo](Rec(Lit(foo))))"},
      {"@d {a: int} / <foo>", "Or(Alt[d](Dict(Lit(a) Atom(int))) Alt[foo](Rec(Lit(foo))))"},
      {"<r int>", "Rec(Lit(r) Atom(int))"},
  };
  CHECK_ALL(cases);
}

// Labels come from the literal: "#t" is labelled true, and a string keeps its quotes. Equal labels
// are accepted at this stage, so "=a / =a" yields two alternatives. A symbol may contain "/",
// which is why "=a/=b / =c" has two alternatives, the first being the symbol a/=b.
TEST(Alternatives, LiteralAlternativesAndTheirLabels) {
  const PatternCase cases[] = {
      {"=foo / 1 / -2 / 1.5f / 2.5 / #t / #f",
       "Or(Alt[foo](Lit(foo)) Alt[1](Lit(1)) Alt[-2](Lit(-2)) Alt[1.5f](Lit(1.5f)) "
       "Alt[2.5](Lit(2.5)) Alt[true](Lit(#t)) Alt[false](Lit(#f)))"},
      {"\"bar\" / =a", "Or(Alt[\"bar\"](Lit(\"bar\")) Alt[a](Lit(a)))"},
      {"=a / =a", "Or(Alt[a](Lit(a)) Alt[a](Lit(a)))"},
      {"=a/=b / =c", "Or(Alt[a/=b](Lit(a/=b)) Alt[c](Lit(c)))"},
      {"=a.b / =c", "Or(Alt[a.b](Lit(a.b)) Alt[c](Lit(c)))"},
      {"1/2", "Or(Alt[1](Lit(1)) Alt[2](Lit(2)))"},
      {"-1/-2", "Or(Alt[-1](Lit(-1)) Alt[-2](Lit(-2)))"},
      {"#t/#f", "Or(Alt[true](Lit(#t)) Alt[false](Lit(#f)))"},
      {"1.0/2.0f", "Or(Alt[1.0](Lit(1.0)) Alt[2.0f](Lit(2.0f)))"},
      {"=a/ =b", "refused"},
      {"007 / =a", "refused"},
      {"0 / 07", "refused"},
      {"+1 / =a", "refused"},
      {"1.5F / =a", "refused"},
      {"1.5d / =a", "refused"},
      {"15f / =a", "refused"},
      {"#\"ab\" / =a", "refused"},
      {"<<lit> 1> / =a", "refused"},
      {"[1] / =a", "refused"},
      {"= a / =b", "refused"},
      {"99999999999999999999 / =a", "ValueError: Parsed integer outside of valid range"},
  };
  CHECK_ALL(cases);
}

// Parts need no label, so bare words stay atoms: "int & string" gives Atom(int), not the Ref(int)
// of an or-pattern. All parts land in one flat And. "&" and "/" cannot be mixed, and a record part
// cannot be named, though an or-alternative can.
TEST(Alternatives, Intersections) {
  const PatternCase cases[] = {
      {"@a int & @b string", "And(Named[a](Atom(int)) Named[b](Atom(string)))"},
      {"& @a int & @b string", "And(Named[a](Atom(int)) Named[b](Atom(string)))"},
      {"&@a int&@b string", "And(Named[a](Atom(int)) Named[b](Atom(string)))"},
      {"int & string", "And(Atom(int) Atom(string))"},
      {"& int & string", "And(Atom(int) Atom(string))"},
      {"int & string & bool", "And(Atom(int) Atom(string) Atom(bool))"},
      {"<r> & <s>", "And(Rec(Lit(r)) Rec(Lit(s)))"},
      {"@a int & @b string & <rec @c int>",
       "And(Named[a](Atom(int)) Named[b](Atom(string)) Rec(Lit(rec) Named[c](Atom(int))))"},
      {"@a int &", "refused"},
      {"& @a int", "refused"},
      {"@a int & @b string &", "refused"},
      {"@a <r> & @b <s>", "refused"},
      {"@a int / @b string & @c x", "refused"},
      {"@a int & @b string / @c x", "refused"},
  };
  CHECK_ALL(cases);
}

}  // namespace
}  // namespace preserves::schemas
