// The renderer on small trees where the Nim renderer's layout is subtle.
// Every expected text here is what Nim 1.6.10 prints for the same tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "nim_check.h"
#include "tarnwick/nim/nimast.h"

namespace tarnwick {
namespace {

PNode id(std::string_view s) { return ident(s); }
PNode e() { return newEmpty(); }
PNode str(std::string s) { return newStrNode(nkStrLit, std::move(s)); }
// Returns the node it was given, so a comment can be attached in the middle of a nested builder
// call.
PNode commented(PNode n, std::string text) {
  n->setComment(std::move(text));
  return n;
}
// The callee is the first son of a call node, so it goes in front of the arguments.
PNode call(std::string_view f, std::vector<PNode> args) {
  args.insert(args.begin(), id(f));
  return nn(nkCall, std::move(args));
}
// The operator comes first among the sons, before the left and right operands.
PNode infix(std::string_view op, PNode a, PNode b) { return nn(nkInfix, id(op), std::move(a), std::move(b)); }
PNode field(PNode name, PNode type) { return nn(nkIdentDefs, std::move(name), std::move(type), e()); }
// The statement list around the section is the root, which is why the expected texts of these
// cases open with a line feed.
PNode typeSection(PNode name, PNode generics, PNode type) {
  return nn(nkStmtList, nn(nkTypeSection, nn(nkTypeDef, std::move(name), std::move(generics), std::move(type))));
}
// The result type travels as the first son of the formal parameters; pass e() for a procedure
// without one. The empty sons hold the places of parts not used here, generic parameters among
// them, and the body must stay last.
PNode proc(std::string_view name, PNode result, std::vector<PNode> params, PNode body) {
  params.insert(params.begin(), std::move(result));
  return nn(nkProcDef, exportIdent(name), e(), e(), nn(nkFormalParams, std::move(params)), e(), e(),
            std::move(body));
}
// Numbers the names from 0. Under nkCall the first name becomes the callee, so a count of 7 gives
// argumentNumber0 called with six arguments.
PNode names(TNodeKind kind, std::string_view prefix, int count) {
  PNode n = nn(kind);
  for (int i = 0; i < count; ++i) add(n, id(std::string(prefix) + std::to_string(i)));
  return n;
}
// Each round makes the chain so far the left operand, so the tree leans left and prints without
// parentheses. andChain(4) has five operands: the isRecord call and the comparisons of pr[0] to
// pr[3].
PNode andChain(int count) {
  PNode x = call("isRecord", {id("pr")});
  for (int i = 0; i < count; ++i) {
    x = infix("and", x, infix("==", nn(nkBracketExpr, id("pr"), newIntNode(nkIntLit, i)), id("someValue")));
  }
  return x;
}

// A case holds a function instead of a node, so every use builds a fresh tree and the static table
// keeps no nodes between tests.
struct Case {
  const char* name;
  std::function<PNode()> tree;
  std::string text;
};

// Built on the first call and shared by both table tests, which rely on its order staying the
// same.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"root list opens with a line feed", [] { return nn(nkStmtList, call("echo", {})); }, "\necho()"},
      {"empty root list prints nothing", [] { return nn(nkStmtList); }, ""},
      {"empty type section prints nothing",
       [] { return nn(nkStmtList, nn(nkImportStmt, id("a")), nn(nkTypeSection)); }, "\nimport\n  a\n"},
      {"keyword identifier stays bare", [] { return id("object"); }, "object"},
      {"empty identifier prints nothing", [] { return nn(nkCall, id("f"), id("")); }, "f()"},
      {"dollar callee is back-quoted",
       [] { return call("$", {call("toPreserve", {id("x"), id("E")})}); }, "`$`(toPreserve(x, E))"},
      {"empty bracket under @", [] { return nn(nkPrefix, id("@"), nn(nkBracket)); }, "@[]"},
      {"prefix of an infix gets parentheses",
       [] { return nn(nkPrefix, id("@"), infix("&", id("a"), id("b"))); }, "@(a & b)"},
      {"left-nested and chain is bare, right operand and gets parentheses",
       [] { return infix("and", infix("and", id("a"), id("b")), infix("and", id("c"), id("d"))); },
       "a and b and (c and d)"},
      {"looser left operand gets parentheses",
       [] { return infix("==", infix("and", id("a"), id("b")), infix("|", id("c"), id("d"))); },
       "(a and b) == c | d"},
      {"equal right operand gets parentheses",
       [] { return infix("|", id("a"), infix("|", id("b"), id("c"))); }, "a | (b | c)"},
      {"infix chain breaks after the operator and every later one too", [] { return andChain(4); },
       "isRecord(pr) and pr[0] == someValue and pr[1] == someValue and\n"
       "    pr[2] == someValue and\n"
       "    pr[3] == someValue"},
      {"call arguments wrap under the opening parenthesis",
       [] { return names(nkCall, "argumentNumber", 7); },
       "argumentNumber0(argumentNumber1, argumentNumber2, argumentNumber3,\n"
       "                argumentNumber4, argumentNumber5, argumentNumber6)"},
      {"arguments opening beyond column 40 wrap at indentation plus four",
       [] {
         // The callee has 48 characters, so the arguments open beyond column 40 and wrapped ones
         // do not line up under the parenthesis. Two arguments bring the first line to 79
         // characters and the third moves to a line indented by four.
         return nn(nkCall, id("aVeryLongFunctionNameThatPushesTheArgumentsRight"), id("firstArgument"),
                   id("secondArgument"), id("thirdArgument"));
       },
       "aVeryLongFunctionNameThatPushesTheArgumentsRight(firstArgument, secondArgument,\n"
       "    thirdArgument)"},
      {"import names wrap at the import's indentation", [] { return nn(nkStmtList, names(nkImportStmt, "module_name_", 8)); },
       "\nimport\n"
       "  module_name_0, module_name_1, module_name_2, module_name_3, module_name_4,\n"
       "  module_name_5, module_name_6, module_name_7\n"},
      {"type comment reaches column 30",
       [] { return typeSection(exportIdent("Name"), e(), nn(nkDistinctTy, commented(id("string"), "``string``"))); },
       "\ntype\n  Name* = distinct string    ## ``string``"},
      {"type comment after a long line keeps one blank",
       [] {
         // The code before the comment already reaches past column 30, so there is nothing to pad
         // and a single blank separates the two.
         return typeSection(exportIdent("Averyveryveryveryveryverylongtypename"), e(),
                            nn(nkDistinctTy, commented(id("BiggestInt"), "``int``")));
       },
       "\ntype\n  Averyveryveryveryveryverylongtypename* = distinct BiggestInt ## ``int``"},
      {"enum comment one column early, values on the next line",
       [] {
         // "  Mode* {.pure.} = enum" is 23 characters long and five blanks follow, which puts the
         // ## at column 29. In the distinct type above, 25 characters and four blanks put it at
         // column 30.
         PNode name = nn(nkPragmaExpr, exportIdent("Mode"), nn(nkPragma, id("pure")));
         return typeSection(name, e(),
                            commented(nn(nkEnumTy, e(), accQuote(id("read")), accQuote(id("write"))),
                                      "``=read / =write``"));
       },
       "\ntype\n  Mode* {.pure.} = enum     ## ``=read / =write``\n    `read`, `write`"},
      {"generic parameters stand between the name and the pragma, object ends with an empty line",
       [] {
         PNode name = nn(nkPragmaExpr, exportIdent("Point"),
                         nn(nkPragma, nn(nkExprColonExpr, id("record"), str("point"))));
         PNode obj = nn(nkRefTy, nn(nkObjectTy, e(), e(),
                                    nn(nkRecList, field(toExport(accQuote(id("x"))), preserveIdent()))));
         // The comment is set on the outer ref node, yet it prints at the end of the line that
         // opens the object, after `ref object`.
         return typeSection(name, embeddingParams(true), commented(obj, "``<point @x any>``"));
       },
       "\ntype\n  Point*[E = void] {.record: \"point\".} = ref object ## ``<point @x any>``\n"
       "    `x`*: Preserve[E]\n"},
      {"variant object leaves an empty line after each branch and a line of two blanks",
       [] {
         // The discriminator's definition comes first, then the branches, each with its label
         // before its field list. A branch without fields holds a discard statement, which prints
         // as `discard`.
         PNode rc = nn(nkRecCase, nn(nkIdentDefs, exportIdent("kind"), id("ShapeKind"), e()),
                       nn(nkOfBranch, nn(nkDotExpr, id("ShapeKind"), accQuote(id("a"))),
                          nn(nkRecList, field(toExport(accQuote(id("a"))), id("int")))),
                       nn(nkOfBranch, nn(nkDotExpr, id("ShapeKind"), accQuote(id("b"))),
                          nn(nkRecList, nn(nkDiscardStmt, e()))));
         // The expected text ends in two blanks with no line feed after them; trimming the string
         // would break the comparison.
         return typeSection(exportIdent("Shape"), e(), nn(nkRefTy, nn(nkObjectTy, e(), e(), nn(nkRecList, rc))));
       },
       "\ntype\n  Shape* = ref object\n    case kind*: ShapeKind\n    of ShapeKind.`a`:\n        `a`*: int\n\n"
       "    of ShapeKind.`b`:\n        discard\n\n  "},
      {"procedure comment opens the body, an empty line follows",
       [] {
         // The comment belongs to the procedure node but prints as the first line of the body,
         // indented like the statements.
         return nn(nkStmtList, commented(proc("one", preserveIdent(), {}, nn(nkStmtList, newIntNode(nkIntLit, 1))),
                                         "``1``"));
       },
       "\nproc one*(): Preserve[E] =\n  ## ``1``\n  1\n"},
      {"case with bare call bodies leaves a line of two blanks",
       [] {
         // The branch bodies are bare calls instead of statement lists, and that is what this
         // layout depends on.
         PNode cs = nn(nkCaseStmt, id("v"), nn(nkOfBranch, id("a"), call("f", {})),
                       nn(nkOfBranch, id("b"), call("g", {})));
         // The call after the procedure shows where the line of two blanks falls: between the case
         // statement and the next statement.
         return nn(nkStmtList, proc("p", e(), {field(id("v"), id("int"))}, nn(nkStmtList, cs)), call("x", {}));
       },
       "\nproc p*(v: int) =\n  case v\n  of a:\n    f()\n  of b:\n    g()\n  \nx()"},
      {"first branch's comment is dropped, later ones follow the colon",
       [] {
         // The word "first" must not turn up in the output; the comment on the second branch does,
         // behind its colon.
         PNode ifs = nn(nkIfStmt, commented(nn(nkElifBranch, id("a"), nn(nkStmtList, call("f", {}))), "first"),
                        commented(nn(nkElifBranch, id("b"), nn(nkStmtList, call("g", {}))), "snkAtom - int"));
         return nn(nkStmtList, ifs);
       },
       "\nif a:\n  f()\nelif b:                     ## snkAtom - int\n  g()"},
      {"comment statement stands on a line of its own",
       [] { return nn(nkStmtList, commented(newNode(nkCommentStmt), "two\nlines"), call("f", {})); },
       "\n## two\n## lines\nf()"},
      {"comment statement in a list prints where it stands and ends the line after its separator",
       [] {
         // A ## comment runs to the end of its line, so the comma after it has to start a new one.
         // In the two-line comment the first line is indented and the second is not.
         return nn(nkCall, id("f"), commented(newNode(nkCommentStmt), "``xx``"),
                   commented(newNode(nkCommentStmt), "l1\nl2"), id("w"));
       },
       "f(                           ## ``xx``\n,\n  ## l1\n## l2\n,\n  w)"},
      {"formal and generic parameters are separated by semicolons",
       [] {
         // With type and default both empty, the definition prints as the bare name E.
         PNode generics = nn(nkGenericParams, nn(nkIdentDefs, id("E"), e(), e()));
         // Built by hand because proc() leaves the generics place empty. The definition is the
         // root itself, with no statement list around it, so the text has no leading line feed.
         return nn(nkProcDef, exportIdent("f"), e(), generics,
                   nn(nkFormalParams, id("bool"), field(id("v"), nn(nkVarTy, id("T"))), field(id("pr"), preserveIdent())),
                   e(), e(), nn(nkStmtList, nn(nkDiscardStmt, e())));
       },
       "proc f*[E](v: var T; pr: Preserve[E]): bool =\n  discard\n"},
      {"tuple type and object constructor",
       [] {
         // The tuple type stands on the right of an assignment, where its fields print on one
         // line, separated by commas.
         return nn(nkStmtList,
                   nn(nkAsgn, id("t"), nn(nkTupleTy, field(accQuote(id("a")), id("int")), field(accQuote(id("b")), id("string")))),
                   nn(nkObjConstr, preserveIdent(), nn(nkExprColonExpr, id("kind"), id("pkString")),
                      nn(nkExprColonExpr, id("string"), str("x"))));
       },
       "\nt = tuple[`a`: int, `b`: string]\nPreserve[E](kind: pkString, string: \"x\")"},
  };
  return all;
}

TEST(Render, LayoutMatchesTheNimRenderer) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(renderTree(c.tree()), c.text);
  }
}

// The table's texts are the real renderer's: it is checked against it here.
TEST(Render, ExpectedTextsAreWhatNimPrints) {
  if (!nimcheck::nimAvailable()) GTEST_SKIP() << "nim is not installed";
  std::vector<PNode> trees;
  for (const Case& c : cases()) trees.push_back(c.tree());
  // One call covers the whole table, so the compiler starts once. nimRender throws unless it gets
  // one text per tree, which keeps real[i] within bounds.
  std::vector<std::string> real = nimcheck::nimRender(trees);
  for (size_t i = 0; i < trees.size(); ++i) {
    SCOPED_TRACE(cases()[i].name);
    // The plain texts can be compared without forRepr because the table has no float literal and
    // no byte 13, the two things its options change.
    EXPECT_EQ(real[i], cases()[i].text);
  }
}

// Runs with the default options, so byte 13 prints as \c. The node kind picks the suffix: 'i64,
// 'f32 or 'f64, and none for nkIntLit. Byte strings are given an explicit length, since a zero
// byte would otherwise end them early. Bytes from 0x7F up pass through unescaped, and a
// triple-quoted literal keeps its quote and line feed as they are.
TEST(Render, LiteralTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    PNode node;
    std::string text;
  } literals[] = {
      {newIntNode(nkIntLit, -42), "-42"},
      {newIntNode(nkInt64Lit, INT64_MIN), "-9223372036854775808'i64"},
      {newFloatNode(nkFloat64Lit, 1.5), "1.5'f64"},
      {newFloatNode(nkFloat64Lit, 100), "100.0'f64"},
      {newFloatNode(nkFloat64Lit, -0.0), "-0.0'f64"},
      {newFloatNode(nkFloat64Lit, 1e16), "1e+16'f64"},
      {newFloatNode(nkFloat64Lit, 1e-7), "1e-07'f64"},
      {newFloatNode(nkFloat32Lit, double(0.1f)), "0.1000000014901161'f32"},
      {newFloatNode(nkFloat64Lit, nan), "nan'f64"},
      {newFloatNode(nkFloat64Lit, inf), "inf'f64"},
      {newFloatNode(nkFloat64Lit, -inf), "-inf'f64"},
      // Sixteen digits would name another double; seventeen keep the value.
      {newFloatNode(nkFloat64Lit, 0.1 + 0.2), "0.30000000000000004'f64"},
      {newFloatNode(nkFloat64Lit, 1.7976931348623157e308), "1.7976931348623157e+308'f64"},
      {newFloatNode(nkFloat64Lit, 5e-324), "4.940656458412465e-324'f64"},
      {newStrNode(nkStrLit, std::string("\a\b\t\n\v\f\r\x1b", 8)), "\"\\a\\b\\t\\n\\v\\f\\c\\e\""},
      {newStrNode(nkStrLit, std::string("\\'\"x ~", 6)), "\"\\\\\\'\\\"x ~\""},
      {newStrNode(nkStrLit, std::string("\x00\x01\x1f\x7f\x80\xff", 6)), "\"\\x00\\x01\\x1F\\x7F\x80\xff\""},
      {newStrNode(nkTripleStrLit, "a\"b\nc"), "\"\"\"a\"b\nc\"\"\""},
  };
  for (const auto& l : literals) {
    SCOPED_TRACE(l.text);
    // Comparing text lets NaN and negative zero have rows of their own: NaN is unequal to itself,
    // and -0.0 equals 0.0 as a number.
    EXPECT_EQ(renderTree(l.node), l.text);
  }
}

TEST(Render, FloatTextReadsBackAsTheSameDouble) {
  // Values whose 16-digit text names a neighbour.
  for (double v : {0.1 + 0.2, 5e-324, 2.2250738585072014e-308, 9007199254740993.0, 1.0 / 3.0,
                   123456789.12345679, double(0.1f), 1e23, 1.7976931348623157e308}) {
    std::string text = floatText(v);
    SCOPED_TRACE(text);
    // Exact equality is intended: the text has to name the very same double. The literal
    // 9007199254740993.0 is itself rounded to 9007199254740992 before floatText sees it.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v);
  }
  EXPECT_EQ(floatText(0.5), "0.5");
  EXPECT_EQ(floatText(0.1 + 0.2), "0.30000000000000004");
  // The float widens to a double that 16 digits would miss, so the seventeenth is needed; with the
  // second argument true, the last check below expects 16.
  EXPECT_EQ(floatText(0.1f), "0.10000000149011612");
  // A single-precision literal reads back as a float: 16 digits keep it.
  for (float f : {0.1f, 3.4028235e38f, 1e-45f, 16777217.0f, 0.3f}) {
    std::string text = floatText(f, true);
    SCOPED_TRACE(text);
    // strtof matters here: 0.1000000014901161 is not the exact value of the widened float, but it
    // rounds back to the same single-precision number.
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), f);
  }
  EXPECT_EQ(floatText(0.1f, true), "0.1000000014901161");
}

TEST(Render, DeepTreesRenderWithoutExhaustingTheStack) {
  // Long left-nested chains, as a module with many definitions makes them.
  PNode chain = id("T0");
  // Makes a left spine of 99999 infix nodes. A renderer that called itself once for each level on
  // the left would need a stack just as deep.
  for (int i = 1; i < 100000; ++i) chain = infix("|", chain, id("T" + std::to_string(i)));
  std::string text = renderTree(chain);
  // Checking both ends is enough to see that the spine was walked to the bottom and printed in
  // order, without building the whole expected text.
  EXPECT_EQ(text.substr(0, 12), "T0 | T1 | T2");
  EXPECT_EQ(text.substr(text.size() - 6), "T99999");
  // Also where it stands in a list, whose elements are looked into for comments.
  text = renderTree(call("f", {chain, id("x")}));
  // The last ten characters also cover the separator, the second argument and the closing
  // parenthesis, so printing went on properly after the long element.
  EXPECT_EQ(text.substr(text.size() - 10), "T99999, x)");
}

}  // namespace
}  // namespace tarnwick
