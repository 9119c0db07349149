// The conversion procedures of definitions that yield a type: toPreserveHook
// and fromPreserveHook for alternatives, a constructor and toPreserveHook for
// records, toPreserveHook for tuples. References are followed with
// resolveLocalRefs, so a long chain costs one walk and a cycle ends in its
// ValueError.
#include <unordered_set>

#include "errors/errors.h"
#include "tarnwick/generator.h"

namespace tarnwick {

using namespace preserves::schemas;

namespace {

std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = char(s[0] - 'A' + 'a');
  return s;
}

std::string lowerAll(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

// The value parameter of a record's or tuple's toPreserveHook: the type name
// in lower case, unless that is Nim's `result`, which a parameter may not be.
PNode valueParam(const std::string& name) {
  const std::string lower = lowerAll(name);
  return accQuote(ident(nimIdentKey(lower) == "result" ? "value" : lower));
}

PNode colon(const char* name, PNode value) {
  return nn(nkExprColonExpr, ident(name), std::move(value));
}

// toPreserve(VALUE, E)
PNode toPreserveCall(PNode value) {
  return nn(nkCall, ident("toPreserve"), std::move(value), ident("E"));
}

PNode memberIdent(std::string_view label) { return quotedName(normalize(label)); }

[[noreturn]] void crossModule(const char* condition) {
  throw errors::AssertionDefect(std::string("`") + condition +
                                "` cannot handle cross-module reference in sn");
}

// The seven sons of every procedure built here.
PNode procDef(PNode name, PNode generics, PNode params, PNode body) {
  return nn(nkProcDef, std::move(name), sharedEmpty(), std::move(generics), std::move(params),
            sharedEmpty(), sharedEmpty(), std::move(body));
}

// toPreserveHook*(PARAM: NAME; E: typedesc): Preserve[E]
PNode toPreserveHook(PNode param, const std::string& name, PNode body) {
  PNode params = nn(nkFormalParams, preserveIdent(),
                    nn(nkIdentDefs, std::move(param), ident(name), sharedEmpty()),
                    nn(nkIdentDefs, ident("E"), ident("typedesc"), sharedEmpty()));
  return procDef(exportIdent("toPreserveHook"), sharedEmpty(), std::move(params),
                 nn(nkStmtList, std::move(body)));
}

// fromPreserveHook*[E](v: var NAME; pr: Preserve[E]): bool
PNode fromPreserveHook(const PNode& paramId, const std::string& name, PNode body) {
  PNode generics = nn(nkGenericParams, nn(nkIdentDefs, ident("E"), sharedEmpty(), sharedEmpty()));
  PNode params = nn(nkFormalParams, ident("bool"),
                    nn(nkIdentDefs, paramId, nn(nkVarTy, ident(name)), sharedEmpty()),
                    nn(nkIdentDefs, ident("pr"), preserveIdent(), sharedEmpty()));
  return procDef(exportIdent("fromPreserveHook"), std::move(generics), std::move(params),
                 nn(nkStmtList, std::move(body)));
}

// The expression for an element or field that is constant: its literal,
// whatever the Nim value holds.
PNode constantExpr(const Schema& scm, const SchemaNode& sn) {
  return literalToPreserveCall(literal(scm, sn));
}

struct ProcGen {
  std::vector<PNode>& procs;
  const Schema& scm;
  const std::string& name;
  PNode paramId;

  void orPattern(const SchemaNode& def);
  void symbolEnum(const SchemaNode& def);
  void variant(const SchemaNode& def);
  void record(const SchemaNode& def);
  void genStmts(const PNode& stmts, const PNode& field, const SchemaNode& sn);
  PNode genElifBranch(const PNode& field, std::string_view label, const SchemaNode& altBranch);
  PNode addCondition(PNode cond, size_t i, const SchemaNode& element);
  PNode kindAssignment(std::string_view label);
};

void ProcGen::orPattern(const SchemaNode& def) {
  paramId = ident("v");
  if (isSymbolEnum(scm, def)) {
    symbolEnum(def);
  } else {
    variant(def);
  }
}

void ProcGen::symbolEnum(const SchemaNode& def) {
  // The symbol on the wire is the literal's own text: the label is its
  // printed form (|a b| for a quoted symbol) or a name given with @.
  PNode toCase = nn(nkCaseStmt, paramId);
  PNode fromCase = nn(nkCaseStmt, nn(nkDotExpr, ident("pr"), ident("symbol")));
  std::unordered_set<std::string> seen;
  for (const SchemaNode& alt : def->nodes()) {
    const std::string& text = alt->altBranch()->value().asSymbol();
    PNode member = nn(nkDotExpr, ident(name), memberIdent(alt->altLabel()));
    add(toCase, nn(nkOfBranch, member,
                   nn(nkCall, nn(nkBracketExpr, ident("symbol"), ident("E")),
                      newStrNode(nkStrLit, text))));
    // Two members of one symbol: the first alternative takes it, as it
    // would match first, and a second case label would not compile.
    if (!seen.insert(text).second) continue;
    add(fromCase, nn(nkOfBranch, newStrNode(nkStrLit, text),
                     nn(nkStmtList, nn(nkAsgn, paramId, nn(nkDotExpr, ident(name),
                                                           memberIdent(alt->altLabel()))),
                        nn(nkAsgn, ident("result"), ident("true")))));
  }
  procs.push_back(toPreserveHook(paramId, name, toCase));
  PNode ifStmt = nn(nkIfStmt, nn(nkElifBranch, nn(nkCall, ident("isSymbol"), ident("pr")), fromCase));
  procs.push_back(fromPreserveHook(paramId, name, ifStmt));
}

void ProcGen::variant(const SchemaNode& def) {
  PNode toCase = nn(nkCaseStmt, nn(nkDotExpr, paramId, ident("kind")));
  for (const SchemaNode& alt : def->nodes()) {
    PNode stmts = newNode(nkStmtList);
    genStmts(stmts, ident(alt), alt->altBranch());
    add(toCase, nn(nkOfBranch, nn(nkDotExpr, ident(name + "Kind"), memberIdent(alt->altLabel())),
                   stmts));
  }
  procs.push_back(toPreserveHook(paramId, name, toCase));

  PNode ifStmt = newNode(nkIfStmt);
  for (const SchemaNode& alt : def->nodes()) {
    add(ifStmt, genElifBranch(ident(alt), alt->altLabel(), alt->altBranch()));
  }
  procs.push_back(fromPreserveHook(paramId, name, ifStmt));
}

void ProcGen::genStmts(const PNode& stmts, const PNode& field, const SchemaNode& sn) {
  const SchemaNode node = resolveLocalRefs(scm, sn);
  PNode access = nn(nkDotExpr, paramId, field);
  switch (node->kind()) {
    case snkOr: case snkRecord: case snkRef: case snkAtom: case snkSequenceOf:
      add(stmts, toPreserveCall(access));
      return;
    case snkLiteral:
      add(stmts, constantExpr(scm, node));
      return;
    case snkTuple: case snkVariableTuple:
      add(stmts, tupleConstructor(scm, node, access));
      return;
    case snkAnd: case snkAlt: case snkAny: case snkEmbedded: case snkSetOf: case snkDictOf:
    case snkDictionary: case snkNamed:
      break;
  }
  throw errors::AssertionDefect(std::string("no case statement for ") + kindName(node->kind()) +
                                " " + toString(node));
}

// v = NAME(kind: NAMEKind.MEMBER)
PNode ProcGen::kindAssignment(std::string_view label) {
  return nn(nkAsgn, paramId,
            nn(nkObjConstr, ident(name),
               colon("kind", nn(nkDotExpr, ident(name + "Kind"), memberIdent(label)))));
}

// A branch reached through references keeps the alternative's own label,
// member and field.
PNode ProcGen::genElifBranch(const PNode& field, std::string_view label,
                             const SchemaNode& altBranch) {
  const SchemaNode node = resolveLocalRefs(scm, altBranch);
  if (node->kind() == snkRef) crossModule("altBranch.refPath.len == 1");
  PNode reading = nn(nkAsgn, ident("result"),
                     nn(nkCall, ident("fromPreserve"), nn(nkDotExpr, paramId, field), ident("pr")));
  switch (node->kind()) {
    case snkLiteral:
      return nn(nkElifBranch, compareLiteral(ident("pr"), node->value()),
                nn(nkStmtList, kindAssignment(label), nn(nkAsgn, ident("result"), ident("true"))));
    case snkRecord: {
      // The record's own label: an alternative's label is a name given
      // with @ or the text of a reference, not what the value carries.
      PNode cond = nn(nkInfix, ident("and"), nn(nkCall, ident("isRecord"), ident("pr")),
                      nn(nkCall, nn(nkDotExpr, nn(nkDotExpr, ident("pr"), ident("label")),
                                    ident("isSymbol")),
                         newStrNode(nkStrLit, recordLabel(node))));
      return nn(nkElifBranch, cond, nn(nkStmtList, kindAssignment(label), reading));
    }
    case snkTuple: case snkVariableTuple: {
      const auto& nodes = node->nodes();
      const bool variable = node->kind() == snkVariableTuple;
      const int64_t n = int64_t(nodes.size());
      PNode cond = nn(nkInfix, ident("and"), nn(nkCall, ident("isSequence"), ident("pr")),
                      nn(nkInfix, ident(variable ? ">=" : "=="), nn(nkCall, ident("len"), ident("pr")),
                         newIntNode(nkIntLit, variable ? n - 1 : n)));
      // A variable tuple's tail is repeated and may be absent altogether:
      // position n-1 is not there to test.
      const size_t fixed = variable && !nodes.empty() ? nodes.size() - 1 : nodes.size();
      for (size_t i = 0; i < fixed; ++i) cond = addCondition(std::move(cond), i, nodes[i]);
      return nn(nkElifBranch, cond, nn(nkStmtList, kindAssignment(label), reading));
    }
    default: {
      PNode branch =
          nn(nkElifBranch, ident("false"), nn(nkStmtList, nn(nkDiscardStmt, sharedEmpty())));
      branch->setComment(std::string(kindName(node->kind())) + " - " + toString(node));
      return branch;
    }
  }
}

PNode ProcGen::addCondition(PNode cond, size_t i, const SchemaNode& element) {
  SchemaNode node = element;
  if (node->kind() == snkRef) {
    node = resolveLocalRefs(scm, element);
    if (node->kind() == snkRef) crossModule("element.refPath.len == 1");
  }
  if (node->kind() != snkLiteral) return cond;
  PNode at = nn(nkBracketExpr, ident("pr"), newIntNode(nkIntLit, int64_t(i)));
  return nn(nkInfix, ident("and"), std::move(cond), compareLiteral(at, node->value()));
}

void ProcGen::record(const SchemaNode& def) {
  const auto& nodes = def->nodes();
  const SchemaNode& label = nodes.at(0);
  auto labelCall = [&] {
    return nn(nkCall, nn(nkBracketExpr, ident("initRecord"), ident("E")), nimLit(scm, label));
  };

  PNode params = nn(nkFormalParams, preserveIdent());
  PNode call = labelCall();
  for (size_t i = 1; i < nodes.size(); ++i) {
    PNode f = ident(nodes[i]);
    // Inside the constructor these names are the result and the generic
    // parameter; a parameter cannot take them.
    const std::string& fieldName = f->sons()[0]->ident()->s;
    if (nimIdentKey(fieldName) == "result" || fieldName == "E") {
      throw errors::ValueError("the field " + fieldName + " of " + name +
                               " cannot be a parameter of its constructor");
    }
    PNode t = typeIdent(scm, nodes[i]).node;
    if (!isPreserve(t)) t = nn(nkInfix, ident("|"), t, preserveIdent());
    add(params, nn(nkIdentDefs, f, t, sharedEmpty()));
    add(call, toPreserveCall(f));
  }
  PNode comment = newNode(nkCommentStmt);
  comment->setComment("Preserves constructor for ``" + name + "``.");
  PNode generics = nn(nkGenericParams, nn(nkIdentDefs, ident("E"), sharedEmpty(), ident("void")));
  procs.push_back(procDef(toExport(accQuote(ident(lowerFirst(name)))), std::move(generics),
                          std::move(params), nn(nkStmtList, comment, call)));

  PNode value = valueParam(name);
  PNode hookCall = labelCall();
  for (size_t i = 1; i < nodes.size(); ++i) {
    // A constant field is what the schema says, not what the object's
    // field happens to hold (a symbol would go out as a string).
    add(hookCall, isConst(scm, nodes[i]) ? constantExpr(scm, nodes[i])
                                         : toPreserveCall(nn(nkDotExpr, value, ident(nodes[i]))));
  }
  procs.push_back(toPreserveHook(value, name, hookCall));
}

}  // namespace

PNode tupleConstructor(const Schema& scm, const SchemaNode& sn, const PNode& x) {
  const auto& nodes = sn->nodes();
  const bool variable = sn->kind() == snkVariableTuple;
  if (variable && nodes.empty()) {
    throw errors::ValueError("no tail to convert in the variable tuple " + toString(sn));
  }
  PNode elements = newNode(nkBracket);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (isConst(scm, nodes[i])) {
      add(elements, constantExpr(scm, nodes[i]));
    } else if (!variable || i + 1 < nodes.size()) {
      add(elements, toPreserveCall(nn(nkDotExpr, x, ident(nodes[i]))));
    }
  }
  PNode value = nn(nkPrefix, ident("@"), elements);
  if (variable) {
    PNode tail = nn(nkDotExpr, toPreserveCall(nn(nkDotExpr, x, ident(nodes.back()))),
                    ident("sequence"));
    // `@[] & S` does not compile: an empty `@[]` has no element type to
    // join with.
    value = elements->len() == 0 ? tail : nn(nkInfix, ident("&"), value, tail);
  }
  return nn(nkObjConstr, preserveIdent(), colon("kind", ident("pkSequence")),
            colon("sequence", value));
}

void generateProcs(std::vector<PNode>& procs, const Schema& scm, const std::string& name,
                   const SchemaNode& def) {
  ProcGen gen{procs, scm, name, nullptr};
  switch (def->kind()) {
    case snkOr:
      gen.orPattern(def);
      break;
    case snkRecord:
      gen.record(def);
      break;
    case snkTuple: case snkVariableTuple:
    {
      PNode value = valueParam(name);
      procs.push_back(toPreserveHook(value, name, tupleConstructor(scm, def, value)));
      break;
    }
    default:
      break;  // no procedures of their own
  }
}

}  // namespace tarnwick
