/*
 * Builds Nim syntax trees for use as test input: two fixed modules written out by hand and a
 * stream of trees drawn at random from a seed. Small wrappers in the unnamed namespace turn
 * strings and child nodes into PNode trees, and both the fixed modules and RandomTrees compose
 * their output from them. RandomTrees keeps one random engine as its sole state, so each choice
 * depends on how many draws came before it. The trees follow the node layout of Nim but need not
 * be valid Nim programs. The two functions at the end are the way in from outside.
 */
#include "trees.h"

#include <cstring>
#include <random>
#include <string>

namespace tarnwick::trees {

namespace {

PNode id(std::string_view s) { return ident(s); }
// Fills a child slot that has no content, so that the children after it keep their fixed
// positions.
PNode e() { return newEmpty(); }
PNode str(std::string s) { return newStrNode(nkStrLit, std::move(s)); }
PNode intLit(int64_t v) { return newIntNode(nkIntLit, v); }
// The callee becomes child 0 and the arguments follow it, so call("len", {id("pr")}) gives the
// tree for len(pr). It takes the callee as plain text; where the callee is itself a tree, such as
// symbol[E], the code uses nn(nkCall, ...) directly.
PNode call(std::string_view f, std::vector<PNode> args) {
  args.insert(args.begin(), id(f));
  return nn(nkCall, std::move(args));
}
PNode dot(PNode a, PNode b) { return nn(nkDotExpr, std::move(a), std::move(b)); }
PNode infix(std::string_view op, PNode a, PNode b) {
  return nn(nkInfix, id(op), std::move(a), std::move(b));
}
// Serves object fields, tuple fields and proc parameters alike, since all three are nkIdentDefs
// with name, type and default value. The third slot is empty because no default is given.
PNode field(PNode name, PNode type) { return nn(nkIdentDefs, std::move(name), std::move(type), e()); }
PNode quoted(std::string_view s) { return accQuote(id(s)); }
// Changes the node it is given and returns that same node, so it can be nested in a larger
// expression. Which node is wrapped matters: the comment belongs to that node and not to its
// parent.
PNode withComment(PNode n, std::string text) {
  n->setComment(std::move(text));
  return n;
}
// Gives symbol[E]("label"), a call whose callee is a bracket expression.
PNode symbolCall(std::string label) {
  return nn(nkCall, nn(nkBracketExpr, id("symbol"), id("E")), str(std::move(label)));
}
PNode proc(PNode name, PNode generics, PNode result, std::vector<PNode> params, PNode body) {
  params.insert(params.begin(), std::move(result));
  return nn(nkProcDef, std::move(name), e(), std::move(generics), nn(nkFormalParams, std::move(params)),
            e(), e(), std::move(body));
}

// The module is put together at the end as imports, then the type section, then the procs, which
// are gathered in a separate vector on the way.
PNode shapeModule() {
  PNode imports = nn(nkImportStmt, id("std/typetraits"), id("preserves"));
  PNode types = nn(nkTypeSection);
  // For a distinct type the comment hangs on the inner identifier, not on the nkDistinctTy or the
  // nkTypeDef around it. RandomTrees::typeDef can produce the same placement.
  add(types, nn(nkTypeDef, exportIdent("Foo"), e(),
                nn(nkDistinctTy, withComment(id("BiggestInt"), "``int``"))));
  add(types, nn(nkTypeDef, exportIdent("Name"), e(),
                nn(nkDistinctTy, withComment(id("string"), "``string``"))));
  add(types, nn(nkTypeDef, nn(nkPragmaExpr, exportIdent("ShapeKind"), nn(nkPragma, id("pure"))), e(),
                nn(nkEnumTy, e(), quoted("circle"), quoted("rect"), quoted("label"), quoted("none"))));
  add(types, nn(nkTypeDef,
                nn(nkPragmaExpr, exportIdent("Shapecircle"),
                   nn(nkPragma, nn(nkExprColonExpr, id("record"), str("circle")))),
                e(),
                nn(nkRefTy, nn(nkObjectTy, e(), e(), nn(nkRecList, field(toExport(quoted("r")), id("float64")))))));
  // In this section a definition has embeddingParams(true) in its generics slot when its body
  // mentions preserveIdent() or a parameterized type, as the field h does here. The others have an
  // empty slot. Keep the two in step when adding a type.
  add(types, nn(nkTypeDef,
                nn(nkPragmaExpr, exportIdent("Shaperect"),
                   nn(nkPragma, nn(nkExprColonExpr, id("record"), str("rect")))),
                embeddingParams(true),
                nn(nkRefTy, nn(nkObjectTy, e(), e(),
                               nn(nkRecList, field(toExport(quoted("w")), id("float64")),
                                  field(toExport(quoted("h")), preserveIdent()))))));
  add(types, nn(nkTypeDef, exportIdent("Shapelabel"), e(), id("string")));
  // Child 0 of nkRecCase is the discriminator field, and the branches are added after it.
  PNode rc = nn(nkRecCase, nn(nkIdentDefs, exportIdent("kind"), id("ShapeKind"), e()));
  add(rc, nn(nkOfBranch, dot(id("ShapeKind"), quoted("circle")),
             nn(nkRecList, field(toExport(quoted("circle")), id("float64")))));
  add(rc, nn(nkOfBranch, dot(id("ShapeKind"), quoted("rect")),
             nn(nkRecList, field(toExport(quoted("rect")), parameterize(id("Shaperect"), true)))));
  add(rc, nn(nkOfBranch, dot(id("ShapeKind"), quoted("label")),
             nn(nkRecList, field(toExport(quoted("label")), id("Shapelabel")))));
  // This variant carries no data, so its record list holds a discard statement in place of a
  // field.
  add(rc, nn(nkOfBranch, dot(id("ShapeKind"), quoted("none")), nn(nkRecList, nn(nkDiscardStmt, e()))));
  // Here the comment is on the nkRefTy, the whole right-hand side, in contrast to the distinct
  // types above.
  add(types, nn(nkTypeDef, exportIdent("Shape"), embeddingParams(true),
                withComment(nn(nkRefTy, nn(nkObjectTy, e(), e(), nn(nkRecList, rc))),
                            "``<circle @r double> / <rect @w double @h any> / @label string / =none``")));
  add(types, nn(nkTypeDef, nn(nkPragmaExpr, exportIdent("Mode"), nn(nkPragma, id("pure"))), e(),
                withComment(nn(nkEnumTy, e(), quoted("read"), quoted("write"), quoted("append")),
                            "``=read / =write / =append``")));
  add(types, nn(nkTypeDef, nn(nkPragmaExpr, exportIdent("Empty"),
                              nn(nkPragma, nn(nkExprColonExpr, id("record"), str("empty")))),
                e(), withComment(nn(nkObjectTy, e(), e(), nn(nkRecList, nn(nkDiscardStmt, e()))), "``<empty>``")));
  // Tuple fields are quoted but not exported, unlike the object fields above, which pass through
  // toExport.
  add(types, nn(nkTypeDef, exportIdent("Pair"), e(),
                withComment(nn(nkTupleTy, field(quoted("a"), id("BiggestInt")), field(quoted("x"), id("string"))),
                            "``[@a int =x]``")));
  add(types, nn(nkTypeDef, exportIdent("Anything"), embeddingParams(true), withComment(preserveIdent(), "``any``")));
  // The right-hand side is a comment statement alone, with no type expression at all.
  // RandomTrees::typeExpr yields the same form.
  add(types, nn(nkTypeDef, exportIdent("Both"), e(),
                withComment(newNode(nkCommentStmt), "``int & string``")));
  add(types, nn(nkTypeDef, exportIdent("Things"), embeddingParams(true),
                withComment(nn(nkBracketExpr, id("seq"), preserveIdent()), "``[any ...]``")));
  add(types, nn(nkTypeDef, exportIdent("Averyveryveryveryveryverylongtypename"), e(),
                nn(nkDistinctTy, withComment(id("BiggestInt"), "``int``"))));

  std::vector<PNode> procs;
  // The comment is set on the nkProcDef itself, whereas the record constructor further down has
  // its comment as a statement inside the body.
  procs.push_back(withComment(proc(exportIdent("answer"), embeddingParams(true), preserveIdent(), {},
                                   nn(nkStmtList, intLit(42))),
                              "``42``"));
  // Symbol enumeration hooks: case with bare call bodies, if with a case body.
  PNode cs = nn(nkCaseStmt, id("v"));
  for (const char* m : {"read", "write", "append"}) {
    add(cs, nn(nkOfBranch, dot(id("Mode"), quoted(m)), symbolCall(m)));
  }
  procs.push_back(proc(exportIdent("toPreserveHook"), e(), preserveIdent(),
                       {field(id("v"), id("Mode")), field(id("E"), id("typedesc"))}, nn(nkStmtList, cs)));
  // Matches on pr.symbol with string labels, the reverse of the hook above, which matches on Mode
  // values. Each body is a statement list of two assignments: v = Mode.read, then result = true.
  PNode cs2 = nn(nkCaseStmt, dot(id("pr"), id("symbol")));
  for (const char* m : {"read", "write", "append"}) {
    add(cs2, nn(nkOfBranch, str(m),
                nn(nkStmtList, nn(nkAsgn, id("v"), dot(id("Mode"), quoted(m))),
                   nn(nkAsgn, id("result"), id("true")))));
  }
  // cs2 is the direct second child of the nkElifBranch, with no nkStmtList between them.
  // RandomTrees::ifStmt produces this shape for some of its branches too.
  procs.push_back(proc(exportIdent("fromPreserveHook"),
                       nn(nkGenericParams, nn(nkIdentDefs, id("E"), e(), e())), id("bool"),
                       {field(id("v"), nn(nkVarTy, id("Mode"))), field(id("pr"), preserveIdent())},
                       nn(nkStmtList, nn(nkIfStmt, nn(nkElifBranch, call("isSymbol", {id("pr")}), cs2)))));
  // Variant fromPreserveHook: elif chain with comments and long "and" chains.
  PNode ifs = nn(nkIfStmt);
  // For "circle" this gives v = Shape(kind: ShapeKind.circle). It comes before readStmt in a
  // branch because the discriminator has to select the variant before v.circle can be accessed.
  auto kindAsgn = [](const char* m) {
    return nn(nkAsgn, id("v"),
              nn(nkObjConstr, id("Shape"), nn(nkExprColonExpr, id("kind"), dot(id("ShapeKind"), quoted(m)))));
  };
  // For "circle" this gives result = fromPreserve(v.circle, pr).
  auto readStmt = [](const char* f) {
    return nn(nkAsgn, id("result"), call("fromPreserve", {dot(id("v"), quoted(f)), id("pr")}));
  };
  // The second operand is pr.label.isSymbol("circle"), a call on a dot expression, which is why it
  // is built with nn and not with call().
  add(ifs, withComment(nn(nkElifBranch,
                          infix("and", call("isRecord", {id("pr")}),
                                nn(nkCall, dot(dot(id("pr"), id("label")), id("isSymbol")), str("circle"))),
                          nn(nkStmtList, kindAsgn("circle"), readStmt("circle"))),
                       "first branch comment, never printed"));
  // The loop below wraps the previous condition as the left operand each time, so the chain leans
  // left. It starts as isSequence(pr) and len(pr) == 5, then gains 1000 compared with pr[0] up to
  // 1004 compared with pr[4]: seven operands joined by six "and" nodes.
  PNode cond = infix("and", call("isSequence", {id("pr")}), infix("==", call("len", {id("pr")}), intLit(5)));
  for (int i = 0; i < 5; ++i) {
    cond = infix("and", cond,
                 infix("==", nn(nkObjConstr, preserveIdent(),
                                nn(nkExprColonExpr, id("kind"), id("pkSignedInteger")),
                                nn(nkExprColonExpr, id("int"), newIntNode(nkInt64Lit, 1000 + i))),
                       nn(nkBracketExpr, id("pr"), intLit(i))));
  }
  add(ifs, nn(nkElifBranch, cond, nn(nkStmtList, kindAsgn("rect"), readStmt("rect"))));
  // This branch and the next do nothing when run, since their condition is false and their body a
  // discard. What they contribute is a comment on a branch that is not the first.
  add(ifs, withComment(nn(nkElifBranch, id("false"), nn(nkStmtList, nn(nkDiscardStmt, e()))),
                       "snkAtom - string"));
  add(ifs, withComment(nn(nkElifBranch, id("false"), nn(nkStmtList, nn(nkDiscardStmt, e()))),
                       "snkSequenceOf - [@s [int ...] @t <averyveryverylonglabel @x string> @u { symbol: any ...:...}]"));
  // 0.1 has no exact double representation, so the text of this literal depends on how digits are
  // chosen when it is printed.
  PNode fcond = infix("==", nn(nkObjConstr, preserveIdent(), nn(nkExprColonExpr, id("kind"), id("pkDouble")),
                               nn(nkExprColonExpr, id("double"), newFloatNode(nkFloat64Lit, 0.1))),
                      id("pr"));
  add(ifs, nn(nkElifBranch, fcond, nn(nkStmtList, kindAsgn("none"), nn(nkAsgn, id("result"), id("true")))));
  procs.push_back(proc(exportIdent("fromPreserveHook"),
                       nn(nkGenericParams, nn(nkIdentDefs, id("E"), e(), e())), id("bool"),
                       {field(id("v"), nn(nkVarTy, id("Shape"))), field(id("pr"), preserveIdent())},
                       nn(nkStmtList, ifs)));
  // Record constructor with a comment statement and long parameter lists.
  std::vector<PNode> params;
  // Starts as initRecord[E](symbol[E]("averyverylonglabel")). The loop adds one parameter and one
  // matching toPreserve argument per name, which keeps the order of the record fields equal to the
  // order of the parameters.
  PNode label = nn(nkCall, nn(nkBracketExpr, id("initRecord"), id("E")), symbolCall("averyverylonglabel"));
  for (const char* f : {"firstField", "second", "thirdFieldName", "fourth", "fifthFieldWithLongName"}) {
    params.push_back(field(quoted(f), infix("|", id("BiggestInt"), preserveIdent())));
    add(label, call("toPreserve", {quoted(f), id("E")}));
  }
  procs.push_back(proc(toExport(quoted("averyverylonglabel")), embeddingParams(true), preserveIdent(), params,
                       nn(nkStmtList, withComment(newNode(nkCommentStmt),
                                                  "Preserves constructor for ``Averyverylonglabel``."),
                          label)));
  // Tuple hook.
  procs.push_back(proc(exportIdent("toPreserveHook"), e(), preserveIdent(),
                       {field(quoted("pair"), id("Pair")), field(id("E"), id("typedesc"))},
                       nn(nkStmtList, nn(nkCall, nn(nkBracketExpr, id("initSequence"), id("E")),
                                         nn(nkPrefix, id("@"), nn(nkBracket,
                                            call("toPreserve", {dot(quoted("pair"), quoted("a")), id("E")}),
                                            call("toPreserve", {dot(quoted("pair"), quoted("x")), id("E")}),
                                            nn(nkObjConstr, preserveIdent(),
                                               nn(nkExprColonExpr, id("kind"), id("pkString")),
                                               nn(nkExprColonExpr, id("string"), str("tab\there\r\n\x01\x7f\"'\\"))),
                                            nn(nkCall, id("parsePreserves"), newStrNode(nkTripleStrLit, "#x\"01\"")))),
                                         nn(nkPrefix, id("@"), nn(nkBracket))))));
  // Folds the names into one left-leaning union, ((Foo | Name) | Mode) and so on; the null start
  // marks the first name, which has no operator before it. "Shape[E]" is handed to id() as one
  // string, brackets included, and not built as a bracket expression. The result types the
  // parameter x in both procs below.
  PNode uni = nullptr;
  for (const char* t : {"Foo", "Name", "Mode", "Shape[E]", "Empty", "Pair", "Anything[E]", "Things[E]",
                        "Averyveryveryveryveryverylongtypename", "Both"}) {
    PNode m = id(t);
    uni = uni ? infix("|", uni, m) : m;
  }
  procs.push_back(proc(toExport(quoted("$")), nn(nkGenericParams, nn(nkIdentDefs, id("E"), e(), e())),
                       id("string"), {field(id("x"), uni)},
                       nn(nkStmtList, call("$", {call("toPreserve", {id("x"), id("E")})}))));
  procs.push_back(proc(toExport(quoted("encode")), nn(nkGenericParams, nn(nkIdentDefs, id("E"), e(), e())),
                       nn(nkBracketExpr, id("seq"), id("byte")), {field(id("x"), uni)},
                       nn(nkStmtList, call("encode", {call("toPreserve", {id("x"), id("E")})}))));
  PNode module = nn(nkStmtList, imports, types);
  add(module, procs);
  return module;
}

PNode importModule() {
  PNode imports = nn(nkImportStmt, id("std/typetraits"), id("preserves"));
  // Indices 0, 3, 6 and 9 give a long numbered name and the other eight give std/tables, so with
  // the two names above the statement lists fourteen modules.
  for (int i = 0; i < 12; ++i) {
    add(imports, id(i % 3 ? "std/tables" : "some_rather_long_module_name" + std::to_string(i)));
  }
  PNode types = nn(nkTypeSection, nn(nkTypeDef, exportIdent("X"), e(), withComment(id("int"), "``int``")));
  PNode body = nn(nkStmtList, call("$", {call("toPreserve", {id("x"), id("E")})}));
  return nn(nkStmtList, imports, types,
            proc(toExport(quoted("$")), nn(nkGenericParams, nn(nkIdentDefs, id("E"), e(), e())), id("string"),
                 {field(id("x"), id("X"))}, body));
}

// ---- random trees ----

class RandomTrees {
 public:
  // Each random choice advances rng_. Adding, removing or reordering a draw therefore changes all
  // the trees that come after it for the same seed. A seed repeats its trees within one build, but
  // the standard leaves the distribution algorithm and the evaluation order of function arguments
  // to the implementation.
  explicit RandomTrees(uint32_t seed) : rng_(seed) {}

  // Four modules in five have one or two items and the rest three to six. Of the six equally
  // likely cases one is an import, two are type sections and three are procs, in random order, so
  // an import can follow a proc.
  PNode module() {
    PNode m = nn(nkStmtList);
    int n = chance(80) ? pick(1, 2) : pick(3, 6);
    for (int i = 0; i < n; ++i) {
      switch (pick(0, 5)) {
        case 0: add(m, importStmt()); break;
        case 1: case 2: add(m, typeSection()); break;
        default: add(m, procDef()); break;
      }
    }
    return m;
  }

  PNode expression() { return expr(3); }

 private:
  std::mt19937 rng_;

  // Both ends are included, and lo must not exceed hi. The distribution object is new on each
  // call, so rng_ is the only thing carried from one draw to the next.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // Draws from 1 to 100, so chance(25) holds for 1 to 25; 0 would never hold and 100 would always
  // hold.
  bool chance(int percent) { return pick(1, 100) <= percent; }
  // The vector must not be empty, or the range would be 0 to -1. The result refers into the
  // vector, so when a caller passes a temporary it has to use or copy the element within the same
  // full expression, as the callers below do.
  template <typename T>
  const T& oneOf(const std::vector<T>& v) { return v[size_t(pick(0, int(v.size()) - 1))]; }

  // The list mixes ordinary identifiers with Nim keywords such as type and of, and with the path
  // std/tables. Callers use these names in any position, so a tree may be one that Nim would not
  // accept.
  std::string name() {
    static const std::vector<std::string> names = {
        "v", "pr", "x", "E", "kind", "result", "Preserve", "symbol", "toPreserve", "fromPreserve",
        "type", "of", "object", "isRecord", "len", "BiggestInt", "float64", "string", "seq",
        "a_b", "FooBar", "averyveryverylongidentifiername", "anotherRatherLongIdentifierForWrapping",
        "std/tables", "pkSignedInteger", "x1", "Shape", "ShapeKind", "initRecord", "true", "false"};
    return oneOf(names);
  }

  std::string comment() {
    static const std::vector<std::string> comments = {
        "``int``", "``string``", "``<point @x int @y int>``", "snkAtom - int",
        "``[@a int =x @b string @c double @d float @e bytes @f symbol @g any @h #!any]``",
        "Preserves constructor for ``Point``.", "``=a / =b``", "two\nlines", "l1\n\nl3",
        "``a long comment that goes on for quite a while, past the fifty col``\nsecond line",
        "Missing type generator for snkAnd ``int & string``", "snkOr - =a / =b"};
    return oneOf(comments);
  }

  // One byte in five is a control character, one is from 127 to 255, one comes from the short list
  // of special characters, and the remaining two are printable ASCII. The bytes are drawn one by
  // one, so the string may hold zero bytes and need not be valid UTF-8. It can be empty, and the
  // optional tail brings the longest result to 82 bytes.
  std::string bytes() {
    std::string s;
    int n = pick(0, 12);
    for (int i = 0; i < n; ++i) {
      switch (pick(0, 4)) {
        case 0: s += char(pick(0, 31)); break;
        case 1: s += char(pick(127, 255)); break;
        case 2: s += oneOf(std::vector<std::string>{"\\", "\"", "'", "\r", "\x1b"}); break;
        default: s += char(pick(32, 126)); break;
      }
    }
    if (chance(20)) s += std::string(size_t(pick(20, 70)), 'w');
    return s;
  }

  double floatValue() {
    static const std::vector<double> specials = {
        0.0, -0.0, 1.0, 0.1, 1.5, 1e300, 5e-324, 1e16, 1e17, 1e-5, 1e-7, 123456789.125,
        0.30000000000000004, 1.7976931348623157e308, 2.5e-8, 100.0, -42.0,
        double(0.1f), double(3.4028234663852886e38f)};
    // Otherwise the value comes from 64 random bits, which reach exponents the list does not cover
    // and can also give an infinity.
    if (chance(60)) return oneOf(specials);
    std::uniform_int_distribution<uint64_t> bits;
    uint64_t b = bits(rng_);
    double d;
    static_assert(sizeof d == sizeof b);
    // Copying the bytes is the well-defined way to read an integer's bits as a double; the
    // assertion above guarantees that both have the same size.
    std::memcpy(&d, &b, sizeof d);
    if (d != d) return 0.25;  // nan payloads print alike; keep the value plain
    return d;
  }

  // The single-precision counterpart of floatValue. Some listed values round when stored: 16777217
  // is 2^24 + 1, which a float cannot hold, and becomes 16777216, while 1e-45 becomes the smallest
  // subnormal, about 1.4e-45.
  float floatValue32() {
    static const std::vector<float> specials = {0.0f, -0.0f, 1.0f, 0.1f, 1.5f, 1e-5f, 1e-7f, 1e16f, 1e17f,
                                                3.4028235e38f, 1e-45f, 16777217.0f, 0.3f, -42.0f};
    if (chance(60)) return oneOf(specials);
    uint32_t b = std::uniform_int_distribution<uint32_t>()(rng_);
    float f;
    static_assert(sizeof f == sizeof b);
    std::memcpy(&f, &b, sizeof f);
    if (f != f) return 0.25f;
    return f;
  }

  PNode literal() {
    switch (pick(0, 6)) {
      case 0: {
        // v is 64 bits wide before the multiplication, so the largest product, 100000 * 1000003,
        // is about 1e11: too big for 32 bits but held exactly here.
        int64_t v = pick(-1000, 100000);
        return newIntNode(nkIntLit, v * (chance(10) ? 1000003 : 1));
      }
      case 1: {
        // The largest magnitude is 100000 * 123456789011, about 1.2e16, well inside the int64_t
        // range of about 9.2e18.
        int64_t v = pick(-100000, 100000);
        return newIntNode(nkInt64Lit, v * (chance(30) ? 123456789011 : 1));
      }
      // Widening a float to double is exact, so the node holds precisely the single-precision
      // value.
      case 2: return newFloatNode(nkFloat32Lit, double(floatValue32()));
      case 3: return newFloatNode(nkFloat64Lit, floatValue());
      case 4: return newStrNode(nkTripleStrLit, chance(20) ? "a\nb" : bytes().substr(0, 0) + "abc\"x");
      default: return str(bytes());
    }
  }

  PNode callee() {
    switch (pick(0, 5)) {
      case 0: return nn(nkBracketExpr, id("symbol"), id("E"));
      case 1: return dot(id(name()), id(name()));
      case 2: return id(oneOf(std::vector<std::string>{"$", "@", "==", "&"}));
      default: return id(name());
    }
  }

  // depth is a budget that each nested call lowers, which bounds the recursion. The test is for
  // zero or less because the nested infix operands below spend two levels at once and can go from
  // 1 to -1. A leaf is a comment statement in about 1 percent of cases, a plain name in half, a
  // quoted name in a tenth and a literal in the rest.
  PNode expr(int depth) {
    if (depth <= 0) {
      if (chance(1)) return withComment(newNode(nkCommentStmt), comment());
      if (chance(50)) return id(name());
      if (chance(20)) return quoted(name());
      return literal();
    }
    switch (pick(0, 11)) {
      case 0: case 1: {
        PNode c = nn(nkCall, callee());
        int n = pick(0, 7);
        for (int i = 0; i < n; ++i) add(c, expr(depth - 1));
        return c;
      }
      case 2: case 3: {
        // Chains, left-nested as the generator builds them, with the odd
        // right-nested operand for the parenthesis rule.
        PNode x = expr(depth - 1);
        // One to six operators are added on top of x. With two of them the result is (a op b) op
        // c, and c is itself an infix node a quarter of the time.
        int n = pick(1, 6);
        for (int i = 0; i < n; ++i) {
          std::string op = oneOf(std::vector<std::string>{"and", "==", ">=", "|", "&"});
          x = infix(op, x, chance(25) ? infix(oneOf(std::vector<std::string>{"and", "==", "|", "&"}),
                                              expr(depth - 2), expr(depth - 2))
                                      : expr(depth - 1));
        }
        return x;
      }
      case 4: {
        PNode b = nn(nkBracket);
        int n = pick(0, 6);
        for (int i = 0; i < n; ++i) add(b, expr(depth - 1));
        return nn(nkPrefix, id("@"), b);
      }
      case 5: return dot(expr(depth - 1), chance(50) ? id(name()) : quoted(name()));
      case 6: {
        PNode b = nn(nkBracketExpr, expr(depth - 1));
        int n = pick(1, 3);
        for (int i = 0; i < n; ++i) add(b, expr(depth - 1));
        return b;
      }
      case 7: {
        // The head is preserveIdent() in 70 percent of cases, "$" in 6 percent and a random name
        // in 24 percent.
        PNode o = nn(nkObjConstr, chance(70) ? preserveIdent() : id(chance(20) ? "$" : name()));
        int n = pick(0, 4);
        for (int i = 0; i < n; ++i) add(o, nn(nkExprColonExpr, id(name()), expr(depth - 1)));
        return o;
      }
      case 8: {
        PNode b = nn(nkBracket);
        int n = pick(0, 8);
        for (int i = 0; i < n; ++i) add(b, expr(depth - 1));
        return b;
      }
      // Three of the twelve cases end in a leaf even with budget left, so branches of the same
      // tree differ in depth.
      default: return expr(0);
    }
  }

  // Object types stand only in type definitions: the generator never puts
  // one into a parameter list.
  PNode typeExpr(int depth, bool top, bool objects = true) {
    // The range limits what may appear where: 0 to 5 inside parameter lists, 0 to 7 where objects
    // are allowed, 0 to 11 directly under a type definition. Enums, distinct types, bare comment
    // statements and variants are cases 8 to 11 and so occur only at the top. A new case must be
    // numbered with these limits in mind.
    int choice = pick(0, top ? 11 : objects ? 7 : 5);
    if (depth <= 0) choice = 0;
    switch (choice) {
      case 0:
        // What an and-pattern's type is: a comment statement.
        if (objects && chance(3)) return withComment(newNode(nkCommentStmt), "Missing type generator for snkAnd ``int & string``");
        return id(name());
      case 1: return id(name());
      case 2: return preserveIdent();
      case 3: {
        PNode b = nn(nkBracketExpr, id(oneOf(std::vector<std::string>{"seq", "TableRef", "HashedSet"})));
        int n = pick(1, 3);
        // objects is passed down here and in the tuple and union cases; without it a parameter of
        // type seq or tuple could contain an object further inside.
        for (int i = 0; i < n; ++i) add(b, typeExpr(depth - 1, false, objects));
        return b;
      }
      case 4: {
        PNode t = nn(nkTupleTy);
        int n = pick(1, 7);
        for (int i = 0; i < n; ++i) add(t, field(quoted(name()), typeExpr(depth - 1, false, objects)));
        return t;
      }
      case 5: return infix("|", typeExpr(depth - 1, false, objects), preserveIdent());
      case 6: case 7: return objectType(depth - 1, chance(70));
      case 8: {
        PNode en = nn(nkEnumTy, e());
        // Values are drawn independently, so a name can occur more than once in the same enum.
        int n = pick(1, 25);
        for (int i = 0; i < n; ++i) add(en, quoted(name()));
        return en;
      }
      case 9: return nn(nkDistinctTy, id(name()));
      // Has no text of its own; typeDef may set one afterwards.
      case 10: return newNode(nkCommentStmt);
      default: return variantType(depth - 1);
    }
  }

  // typeExpr has already lowered depth before calling, so it goes on to the field types unchanged.
  // One definition in five has no fields and holds a discard statement.
  PNode objectType(int depth, bool ref) {
    PNode rl = nn(nkRecList);
    if (chance(20)) {
      add(rl, nn(nkDiscardStmt, e()));
    } else {
      int n = pick(1, 4);
      for (int i = 0; i < n; ++i) add(rl, field(toExport(quoted(name())), typeExpr(depth, false)));
    }
    PNode o = nn(nkObjectTy, e(), e(), rl);
    return ref ? nn(nkRefTy, o) : o;
  }

  // Each branch has either a discard statement or a single field. Branch labels are random and are
  // not matched to the type chosen for kind.
  PNode variantType(int depth) {
    PNode rc = nn(nkRecCase, nn(nkIdentDefs, exportIdent("kind"), id(name()), e()));
    int n = pick(1, 4);
    for (int i = 0; i < n; ++i) {
      PNode rl = chance(25) ? nn(nkRecList, nn(nkDiscardStmt, e()))
                            : nn(nkRecList, field(toExport(quoted(name())), typeExpr(depth, false)));
      add(rc, nn(nkOfBranch, dot(id(name()), quoted(name())), rl));
    }
    return nn(nkRefTy, nn(nkObjectTy, e(), e(), nn(nkRecList, rc)));
  }

  PNode typeDef() {
    PNode namePart = toExport(chance(20) ? quoted(name()) : id(name()));
    if (chance(30)) {
      PNode item = chance(50) ? id("pure") : nn(nkExprColonExpr, id("record"), str(bytes()));
      namePart = nn(nkPragmaExpr, namePart, nn(nkPragma, item));
    }
    PNode rhs = typeExpr(3, true);
    // A distinct type gets two chances at a comment. In 60 percent of cases it goes on the inner
    // name; otherwise the second test may still place it on the nkDistinctTy, which makes 24
    // percent there and 16 percent with none.
    if (rhs->kind() == nkDistinctTy && chance(60)) {
      rhs->sons()[0]->setComment(comment());
    } else if (chance(60)) {
      rhs->setComment(comment());
    }
    // Whether generics are present is drawn independently of whether the right-hand side refers to
    // them.
    return nn(nkTypeDef, namePart, chance(40) ? embeddingParams(true) : e(), rhs);
  }

  PNode typeSection() {
    PNode t = nn(nkTypeSection);
    int n = pick(1, 5);
    for (int i = 0; i < n; ++i) add(t, typeDef());
    return t;
  }

  PNode importStmt() {
    PNode im = nn(nkImportStmt);
    int n = pick(1, 14);
    for (int i = 0; i < n; ++i) add(im, id(name()));
    return im;
  }

  // With no depth left only cases 0 to 2 can be chosen, and these do not nest statements. From
  // procDef's stmtList(2) the deepest path is an if, an if in its body, and a case as the body of
  // that one: three levels. Expressions use their own budget, unrelated to this one.
  PNode stmt(int depth) {
    switch (depth <= 0 ? pick(0, 2) : pick(0, 7)) {
      case 0: return nn(nkAsgn, id(name()), expr(2));
      case 1: return expr(2);
      case 2: return chance(50) ? nn(nkDiscardStmt, e()) : withComment(newNode(nkCommentStmt), comment());
      case 3: case 4: return ifStmt(depth - 1);
      case 5: case 6: return caseStmt(depth - 1);
      default: return nn(nkAsgn, dot(id("v"), quoted(name())), expr(3));
    }
  }

  // Has at least one statement, so a body built here is never empty.
  PNode stmtList(int depth) {
    PNode s = nn(nkStmtList);
    int n = pick(1, 3);
    for (int i = 0; i < n; ++i) add(s, stmt(depth));
    return s;
  }

  // Each branch, the first included, is an nkElifBranch with a condition; no else branch is
  // produced. A comment can land on the first branch as well as on later ones.
  PNode ifStmt(int depth) {
    PNode i = nn(nkIfStmt);
    int n = pick(1, 4);
    for (int k = 0; k < n; ++k) {
      PNode body = chance(20) ? caseStmt(depth - 1) : stmtList(depth);
      PNode b = nn(nkElifBranch, expr(3), body);
      if (chance(40)) b->setComment(comment());
      add(i, b);
    }
    return i;
  }

  PNode caseStmt(int depth) {
    PNode c = nn(nkCaseStmt, expr(1));
    int n = pick(1, 4);
    for (int k = 0; k < n; ++k) {
      // The body is either a bare call, as in the Mode hook of shapeModule, or a statement list.
      PNode body = chance(40) ? nn(nkCall, callee(), expr(1)) : stmtList(depth);
      add(c, nn(nkOfBranch, chance(50) ? dot(id(name()), quoted(name())) : literal(), body));
    }
    return c;
  }

  PNode procDef() {
    // The quoted "$" operator comes up in 9 percent of cases, 30 percent of the 30 percent that
    // are quoted.
    PNode name0 = toExport(chance(30) ? quoted(chance(30) ? "$" : name()) : id(name()));
    PNode generics = e();
    if (chance(50)) {
      generics = nn(nkGenericParams, nn(nkIdentDefs, id("E"), e(), chance(50) ? id("void") : e()));
      if (chance(20)) add(generics, nn(nkIdentDefs, id("T"), e(), e()));
    }
    std::vector<PNode> params;
    int n = pick(0, 5);
    for (int i = 0; i < n; ++i) {
      // The last argument keeps object types out of the parameter, and the budget of 2 allows one
      // level of nesting before the leaves.
      PNode t = typeExpr(2, false, false);
      if (chance(20)) t = nn(nkVarTy, t);
      params.push_back(field(chance(50) ? quoted(name()) : id(name()), t));
    }
    // The empty node gives a proc without a return type, one time in five.
    PNode result = chance(80) ? (chance(50) ? preserveIdent() : id(name())) : e();
    PNode p = proc(name0, generics, result, params, stmtList(2));
    if (chance(30)) p->setComment(comment());
    return p;
  }
};

}  // namespace

// Builds new trees on each call, with the shape module first and the import module second.
std::vector<PNode> handMadeModules() { return {shapeModule(), importModule()}; }

// Every fourth tree, at index 3, 7 and so on, is a lone expression and the others are modules, so
// a count of 8 gives six modules and two expressions. One generator serves the whole run, so
// raising count for the same seed only appends trees and leaves the earlier ones as they were.
std::vector<PNode> randomTrees(uint32_t seed, size_t count) {
  RandomTrees r(seed);
  std::vector<PNode> out;
  for (size_t i = 0; i < count; ++i) out.push_back(i % 4 == 3 ? r.expression() : r.module());
  return out;
}

}  // namespace tarnwick::trees
