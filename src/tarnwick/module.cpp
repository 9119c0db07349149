// One schema becomes one module: the imports, one type section, the
// procedures of each definition, then `$` and `encode` over the union of the
// definitions' types. The whole tree is built before the file is touched.
#include "errors/errors.h"
#include "tarnwick/files.h"
#include "tarnwick/generator.h"
#include "tarnwick/tarnwick.h"

namespace tarnwick {

using namespace preserves::schemas;

namespace {

// The definition's own entry of the type section.
PNode definitionType(const SchemaNode& def, const std::string& name, const TypeSpec& type) {
  if (def->kind() == snkAtom) {
    return nn(nkTypeDef, exportIdent(name), newEmpty(), nn(nkDistinctTy, type.node));
  }
  if (def->kind() == snkRecord) return typeDef(def, name, type.node, type.embeddable);
  if (type.node->kind() == nkEnumTy) {
    return nn(nkTypeDef, nn(nkPragmaExpr, exportIdent(name), nn(nkPragma, ident("pure"))),
              newEmpty(), type.node);
  }
  return typeDef(def, name, type.node, type.embeddable);
}

// `NAME`*[E](x: UNION): RESULT = CALLEE(toPreserve(x, E))
PNode unionProc(const std::string& name, PNode result, const PNode& unionType,
                const std::string& callee) {
  PNode generics = nn(nkGenericParams, nn(nkIdentDefs, ident("E"), newEmpty(), newEmpty()));
  PNode params =
      nn(nkFormalParams, std::move(result), nn(nkIdentDefs, ident("x"), unionType, newEmpty()));
  PNode body = nn(nkStmtList, nn(nkCall, ident(callee),
                                 nn(nkCall, ident("toPreserve"), ident("x"), ident("E"))));
  return nn(nkProcDef, toExport(accQuote(ident(name))), newEmpty(), std::move(generics),
            std::move(params), newEmpty(), newEmpty(), std::move(body));
}

// The name of a procedure that takes no parameters, or nothing: such
// procedures are told apart by their names alone.
std::string parameterlessName(const PNode& proc) {
  if (proc->sons()[3]->len() != 1) return {};
  PNode name = proc->sons()[0]->sons()[1];
  if (name->kind() == nkAccQuoted) name = name->sons()[0];
  return name->ident()->s;
}

}  // namespace

void missingTypeGenerator(const SchemaNode& pattern) {
  throw errors::ValueError(std::string("Missing type generator for ") + kindName(pattern->kind()) +
                           " " + toString(pattern));
}

PNode buildModule(const Schema& scm) {
  checkReferences(scm);
  PredicateScope memo(scm);
  TypeTable types;
  std::vector<PNode> procs;
  PNode unionType;

  // A constant and a record of only a label both give a procedure without
  // parameters; two of one Nim name would redefine each other.
  NimNames parameterless("procedures");
  auto claimParameterless = [&](size_t from, const std::string& defName) {
    for (size_t i = from; i < procs.size(); ++i) {
      std::string procName = parameterlessName(procs[i]);
      if (!procName.empty()) parameterless.add(procName, procName + " (definition " + defName + ")");
    }
  };

  for (const auto& [name, def] : scm->definitions) {
    const size_t procsBefore = procs.size();
    if (isConstDefinition(scm, name, def)) {
      generateConstProcs(procs, scm, name, def);
      claimParameterless(procsBefore, name);
      continue;
    }
    const std::string NAME = typeName(name);
    // Two definitions under one Nim name would redefine one another.
    types.claim(NAME, "definition " + name);
    PNode member = parameterize(ident(NAME), isEmbeddable(scm, def));
    unionType = unionType ? nn(nkInfix, ident("|"), unionType, member) : member;

    // An intersection has no Nim type of its own: its definition would be a
    // type definition with nothing on the right.
    if (def->kind() == snkAnd) missingTypeGenerator(def);
    TypeSpec type = def->kind() == snkAny ? TypeSpec{preserveIdent(), true}
                                          : nimTypeOf(scm, types, def, NAME);
    const bool flag = type.node->kind() == nkEnumTy ? false : type.embeddable;
    PNode typeDefNode = definitionType(def, NAME, type);
    // The comment goes with the right-hand side as it is finally written.
    PNode rhs = typeDefNode->sons()[2];
    if (rhs->kind() == nkDistinctTy) rhs = rhs->sons()[0];
    rhs->setComment("``" + toString(def) + "``");
    types.put(NAME, TypeSpec{typeDefNode, flag});
    generateProcs(procs, scm, NAME, def);
    claimParameterless(procsBefore, name);
  }

  PNode typeSection = newNode(nkTypeSection);
  for (const auto& [name, spec] : types) add(typeSection, spec.node);

  PNode imports = nn(nkImportStmt, ident("std/typetraits"), ident("preserves"));
  collectRefImports(imports, scm);

  // Without a single type there is nothing for `$` and `encode` to take:
  // a parameter with no type is no Nim, so both are left out.
  if (unionType) {
    procs.push_back(unionProc("$", ident("string"), unionType, "$"));
    procs.push_back(unionProc("encode", nn(nkBracketExpr, ident("seq"), ident("byte")), unionType,
                              "encode"));
  }

  PNode module = nn(nkStmtList, imports, typeSection);
  add(module, procs);
  return module;
}

std::string renderModule(const Schema& scm) { return renderTree(buildModule(scm)); }

void generateNimFile(const Schema& scm, const std::string& path) {
  writeWholeFile(path, renderModule(scm));
}

}  // namespace tarnwick
