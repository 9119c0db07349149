// One schema becomes one module: the imports, one type section, the
// procedures of each definition, then `$` and `encode` over the union of the
// definitions' types. The whole tree is built before the file is touched.
#include <unordered_map>
#include <unordered_set>

#include "errors/errors.h"
#include "tarnwick/files.h"
#include "tarnwick/generator.h"
#include "tarnwick/hash_index.h"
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

// The name of a procedure that takes no parameters, or null: such
// procedures are told apart by their names alone.
const std::string* parameterlessName(const PNode& proc) {
  if (proc->sons()[3]->len() != 1) return nullptr;
  PNode name = proc->sons()[0]->sons()[1];
  if (name->kind() == nkAccQuoted) name = name->sons()[0];
  return &name->ident()->s;
}

// The parameterless procedures' names, each with its definition: a second
// name that Nim takes for one of them is refused as NimNames refuses it.
class ParameterlessNames {
 public:
  void add(const std::string& proc, const std::string& def) {
    auto [held, inserted] = index_.insert(nimKeyHash(proc), uint32_t(entries_.size()),
                                          [&](uint32_t i) { return nimKeysEqual(*entries_[i].first, proc); });
    if (inserted) {
      entries_.emplace_back(&proc, &def);
      return;
    }
    throw errors::ValueError("procedures " + shown(entries_[held]) + " and " + shown({&proc, &def}) +
                             " are one Nim identifier");
  }

 private:
  using Entry = std::pair<const std::string*, const std::string*>;
  static std::string shown(const Entry& e) { return *e.first + " (definition " + *e.second + ")"; }
  std::vector<Entry> entries_;
  HashIndex index_;
};

// Nim lets a type contain itself only through an object: a sequence, set,
// table, tuple or alias of itself is an illegal recursion, and some such
// schemas crash or hang the compiler rather than fail. A record or variant is
// an object and ends every such path.
void checkRecursion(const TypeTable& types) {
  const size_t count = types.size();
  std::vector<const std::string*> names;
  names.reserve(count);
  for (const auto& [name, spec] : types) names.push_back(&name);
  // Each right-hand side's identifiers, as the table noted them when the
  // types were put, or from a walk now.
  std::vector<TypeTable::RhsNames> walked;
  std::vector<std::pair<uint64_t, const std::string*>> walkedIdents;
  if (!types.namesRecorded()) {
    std::vector<const TNode*> pending;
    for (const auto& [name, spec] : types) {
      const uint32_t begin = uint32_t(walkedIdents.size());
      const bool object =
          !TypeTable::collectRhsNames(spec.node->sons()[2].get(), pending, walkedIdents);
      walked.push_back({object, begin, uint32_t(walkedIdents.size())});
    }
  }
  const auto& rhs = types.namesRecorded() ? types.rhsNames() : walked;
  const auto& idents = types.namesRecorded() ? types.rhsIdents() : walkedIdents;
  // Only a type that is no object can lie on a path of containment, so only
  // those are looked up; a name of an object type ends its path anyway.
  HashIndex index;
  for (uint32_t i = 0; i < count; ++i) {
    if (!rhs[i].object) index.insert(textHash(*names[i]), i, [](uint32_t) { return false; });
  }
  // `edges[edgeStart[i]]` up to `edges[edgeStart[i + 1]]`: the types that
  // type i names, in the order of the walk.
  std::vector<uint32_t> edgeStart;
  edgeStart.reserve(count + 1);
  std::vector<uint32_t> edges;
  for (uint32_t i = 0; i < count; ++i) {
    edgeStart.push_back(uint32_t(edges.size()));
    for (uint32_t k = rhs[i].begin; k < rhs[i].end; ++k) {
      const std::string& text = *idents[k].second;
      uint32_t to = index.find(idents[k].first, [&](uint32_t j) { return *names[j] == text; });
      if (to != HashIndex::none) edges.push_back(to);
    }
  }
  edgeStart.push_back(uint32_t(edges.size()));
  // Depth first with an explicit stack; a son on the path closes a cycle.
  enum : uint8_t { unseen, onPath, done };
  std::vector<uint8_t> state(names.size(), unseen);
  std::vector<std::pair<size_t, size_t>> path;
  for (size_t root = 0; root < names.size(); ++root) {
    if (state[root] != unseen) continue;
    path.assign(1, {root, 0});
    state[root] = onPath;
    while (!path.empty()) {
      auto& [node, next] = path.back();
      if (next == edgeStart[node + 1] - edgeStart[node]) {
        state[node] = done;
        path.pop_back();
        continue;
      }
      size_t to = edges[edgeStart[node] + next++];
      if (state[to] == onPath) {
        std::string cycle;
        size_t from = 0;
        while (path[from].first != to) ++from;
        for (size_t j = from; j < path.size(); ++j) cycle += *names[path[j].first] + " -> ";
        throw errors::ValueError("type " + *names[to] + " contains itself (" + cycle + *names[to] +
                                 ") with no object between, which Nim cannot declare");
      }
      if (state[to] == unseen) {
        state[to] = onPath;
        path.emplace_back(to, 0);
      }
    }
  }
}

}  // namespace

void missingTypeGenerator(const SchemaNode& pattern) {
  throw errors::ValueError(std::string("Missing type generator for ") + kindName(pattern->kind()) +
                           " " + toString(pattern));
}

PNode buildModule(const Schema& scm) {
  // A module a reference imports is a name in the module as much as a type
  // is: a type of that name would redefine it. The references are checked
  // and the imports collected in the walk that makes the predicates' memo.
  PNode imports = nn(nkImportStmt, ident("std/typetraits"), ident("preserves"));
  PredicateScope memo(scm, imports);
  TypeTable types;
  // Each definition that is no constant claims a type, and a variant more.
  types.reserve(scm->definitions.size() + 16);
  std::vector<PNode> procs;
  PNode unionType;

  // A constant and a record of only a label both give a procedure without
  // parameters; two of one Nim name would redefine each other.
  // The names are the procedures' own identifiers and the schema's names,
  // which outlive the table.
  ParameterlessNames parameterless;
  std::unordered_set<std::string> importedModules;
  auto claimParameterless = [&](size_t from, const std::string& defName) {
    for (size_t i = from; i < procs.size(); ++i) {
      const std::string* procName = parameterlessName(procs[i]);
      if (procName && !procName->empty()) parameterless.add(*procName, defName);
    }
  };

  for (size_t i = 2; i < imports->len(); ++i) {
    const std::string& module = (*imports)[i]->ident()->s;
    if (module != "std/tables" && !types.contains(module) && !importedModules.contains(module)) {
      importedModules.insert(module);
      types.claim(module, "a module that a reference imports", {});
    }
  }
  // Tuple types are equal when their fields are, and two equal ones would
  // each get a toPreserveHook of the same signature: each tuple type's text
  // with its type name.
  std::vector<std::pair<std::string, std::string>> tupleTypes;
  HashIndex tupleIndex;

  size_t number = 0;
  for (const auto& [name, def] : scm->definitions) {
    memo.expect(number++, name, def);
    const size_t procsBefore = procs.size();
    if (isConstDefinition(scm, name, def)) {
      generateConstProcs(procs, scm, name, def);
      claimParameterless(procsBefore, name);
      continue;
    }
    const std::string NAME = typeName(name);
    // Two definitions under one Nim name would redefine one another.
    types.claim(NAME, "definition ", name);
    PNode member = parameterize(ident(NAME), isEmbeddableDefinition(scm, name, def));
    // An alias is the very type it names, which is a member already; Nim
    // 1.6 crashes on a union that holds both when the alias comes first.
    SchemaNode inner = def;
    while (inner->kind() == snkEmbedded) inner = inner->embed();
    const bool alias = inner->kind() == snkRef && inner->refPath().size() == 1;
    if (!alias) unionType = unionType ? nn(nkInfix, ident("|"), unionType, member) : member;

    // An intersection has no Nim type of its own: its definition would be a
    // type definition with nothing on the right.
    if (def->kind() == snkAnd) missingTypeGenerator(def);
    TypeSpec type = def->kind() == snkAny ? TypeSpec{preserveIdent(), true}
                                          : nimTypeOfClaimed(scm, types, def, NAME);
    const bool flag = type.node->kind() == nkEnumTy ? false : type.embeddable;
    PNode typeDefNode = definitionType(def, NAME, type);
    // The comment goes with the right-hand side as it is finally written.
    PNode rhs = typeDefNode->sons()[2];
    if (rhs->kind() == nkDistinctTy) rhs = rhs->sons()[0];
    rhs->setComment("``" + toString(def) + "``");
    types.put(NAME, TypeSpec{typeDefNode, flag});
    if (def->kind() == snkTuple || def->kind() == snkVariableTuple) {
      const std::string comment = rhs->comment();
      rhs->setComment("");
      std::string text = toString(rhs);
      rhs->setComment(comment);
      auto [held, fresh] = tupleIndex.insert(textHash(text), uint32_t(tupleTypes.size()),
                                             [&](uint32_t i) { return tupleTypes[i].first == text; });
      if (!fresh) {
        throw errors::ValueError("tuple types " + tupleTypes[held].second + " and " + NAME +
                                 " are one Nim type, and their conversions would be one");
      }
      tupleTypes.emplace_back(std::move(text), NAME);
    }
    generateProcs(procs, scm, NAME, def);
    claimParameterless(procsBefore, name);
  }

  checkRecursion(types);
  PNode typeSection = newNode(nkTypeSection);
  for (const auto& [name, spec] : types) add(typeSection, spec.node);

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
  // The module's tree goes in one piece once the file is written.
  NodeArena arena;
  writeWholeFile(path, renderModule(scm));
}

}  // namespace tarnwick
