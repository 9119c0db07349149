// The questions the generator asks about patterns. Each follows references
// with a loop or an explicit stack, so neither a long chain of definitions
// nor a cycle of them can run the process stack out.
#include <algorithm>
#include <exception>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "errors/errors.h"
#include "tarnwick/generator.h"
#include "tarnwick/hash_index.h"
#include "tarnwick/piece_crew.h"

namespace tarnwick {

using namespace preserves::schemas;

// Every table is by definition number (the definition's place in the
// schema), so that a question costs one look-up of a name and then plain
// array reads.
struct PredicateScope::Memo {
  // What the memo knows, which a reader on another thread shares.
  struct Tables {
    // Per definition: the pattern its chain of one-component references
    // ends at, for chains that ended without a failure (null while unknown).
    std::vector<SchemaNode> resolved;
    // Chains asked about under a name that is not defined: kept apart, and
    // only ever made by callers outside the generator.
    std::unordered_map<std::string, SchemaNode> resolvedUndefined;
    // Per definition: whether `any` is reachable, and whether an undefined
    // name is. Questions that can reach an undefined name take the plain
    // walk, so that the name reported is the one that walk meets first.
    std::vector<uint8_t> embeddable;
    std::vector<uint8_t> poisoned;
  };
  Memo(const SchemaObj* s, Memo* o) : scm(s), outer(o), own(std::make_unique<Tables>()), t(*own) {}
  // A reader of OTHER's tables, which records nothing in them.
  explicit Memo(const Memo& other) : scm(other.scm), outer(nullptr), t(other.t), records(false) {}
  const SchemaObj* scm;
  Memo* outer;
  std::unique_ptr<Tables> own;
  Tables& t;
  // Whether walks record what they find; once every chain is resolved
  // there is nothing to record, and other threads read the tables.
  bool records = true;
  // The definitions' names, patterns and the index over names are the
  // schema's own table: the memo keeps no copy of them.
  const std::string& name(uint32_t d) const { return scm->definitions.entryAt(d).first; }
  const SchemaNode& def(uint32_t d) const { return scm->definitions.entryAt(d).second; }
  // The names one chain has met, as the number of the chain that met them;
  // made at the first chain, as most schemas have none.
  std::vector<uint32_t> seen;
  uint32_t chain = 0;
  std::vector<uint32_t> path;

  // The last name found: the generator asks about one definition several
  // times in a row (whether it is constant, embeddable, what it is).
  uint32_t lastFound = HashIndex::none;

  uint32_t find(std::string_view name) {
    if (lastFound != HashIndex::none && name == this->name(lastFound)) return lastFound;
    const size_t i = scm->definitions.indexOf(name);
    // Names put after the memo was made are not in it.
    if (i == Definitions::npos || i >= t.resolved.size()) return HashIndex::none;
    lastFound = uint32_t(i);
    return lastFound;
  }
};

namespace {

thread_local PredicateScope::Memo* activeMemo = nullptr;

// The definition asked about next is probably number NUMBER.
void expectIn(PredicateScope::Memo& m, size_t number, std::string_view name, const SchemaNode& def);

PredicateScope::Memo* memoFor(const Schema& scm) {
  for (PredicateScope::Memo* m = activeMemo; m; m = m->outer) {
    if (m->scm == scm.get()) return m;
  }
  return nullptr;
}

bool isLocalRef(const SchemaNodeObj& sn) {
  return sn.kind() == snkRef && sn.refPath().size() == 1;
}
bool isLocalRef(const SchemaNode& sn) { return isLocalRef(*sn); }

[[noreturn]] void cyclic(const std::string& name) {
  throw errors::ValueError("cyclic definition of " + name);
}

// Follows one-component references to the pattern they end at. A name met
// twice means the definitions only name one another and stand for nothing;
// the message names the definition at which the chain closes, which is the
// one asked about whenever that one lies on the cycle.
const SchemaNode& resolvePlain(const Schema& scm, const SchemaNode& start, std::string_view startName) {
  std::unordered_set<std::string> seen;
  if (!startName.empty()) seen.emplace(startName);
  const SchemaNode* sn = &start;
  while (isLocalRef(*sn)) {
    const std::string& name = (*sn)->refPath()[0];
    if (!seen.insert(name).second) cyclic(name);
    sn = &scm->definitions.at(name);
  }
  return *sn;
}

// The same walk answered from and recorded in the memo: the failures are
// those of the plain walk, met at the same names.
const SchemaNode& resolveMemo(PredicateScope::Memo& m, const Schema& scm, const SchemaNode& start,
                              std::string_view startName) {
  constexpr uint32_t none = HashIndex::none;
  uint32_t first = none;
  if (!startName.empty()) {
    first = m.find(startName);
    if (first != none) {
      if (m.t.resolved[first]) return m.t.resolved[first];
    } else if (auto it = m.t.resolvedUndefined.find(std::string(startName));
               it != m.t.resolvedUndefined.end()) {
      return it->second;
    }
  }
  if (!isLocalRef(*start)) {
    if (m.records && first != none) m.t.resolved[first] = start;
    if (m.records && first == none && !startName.empty()) m.t.resolvedUndefined.emplace(startName, start);
    return start;
  }
  // A walk marks the names it meets only once it meets one not resolved
  // yet: most end at their first name, and need no marks.
  bool marking = false;
  auto startMarking = [&] {
    marking = true;
    if (m.seen.empty()) m.seen.assign(m.t.resolved.size(), 0);
    if (++m.chain == 0) {
      std::fill(m.seen.begin(), m.seen.end(), 0);
      m.chain = 1;
    }
  };
  m.path.clear();
  if (first != none) {
    startMarking();
    m.seen[first] = m.chain;
    m.path.push_back(first);
  }
  const SchemaNode* sn = &start;
  while (isLocalRef(*sn)) {
    const std::string& name = (*sn)->refPath()[0];
    const uint32_t i = m.find(name);
    if (i == none) {
      if (auto it = m.t.resolvedUndefined.find(name); it != m.t.resolvedUndefined.end()) {
        sn = &it->second;
        break;
      }
      if (first == none && !startName.empty() && name == startName) cyclic(name);
      scm->definitions.at(name);  // the KeyError of an undefined name
    }
    if (m.t.resolved[i]) {
      sn = &m.t.resolved[i];
      break;
    }
    if (!marking) startMarking();
    if (m.seen[i] == m.chain) cyclic(name);
    m.seen[i] = m.chain;
    m.path.push_back(i);
    sn = &m.def(i);
  }
  // The pattern lives in the schema or the memo, as long as the walk's
  // caller needs it.
  if (!m.records) return *sn;
  const SchemaNode end = *sn;
  for (uint32_t i : m.path) {
    if (!m.t.resolved[i]) m.t.resolved[i] = end;
  }
  if (first == none && !startName.empty()) m.t.resolvedUndefined.emplace(startName, end);
  if (first != none) return m.t.resolved[first];
  if (!m.path.empty()) return m.t.resolved[m.path.front()];
  return *sn;  // held by the memo already
}

const SchemaNode& resolveChain(const Schema& scm, const SchemaNode& sn, std::string_view startName) {
  if (PredicateScope::Memo* memo = memoFor(scm)) return resolveMemo(*memo, scm, sn, startName);
  return resolvePlain(scm, sn, startName);
}

bool takesE(const SchemaNodeObj& node) {
  return node.kind() == snkAny || (node.kind() == snkLiteral && literalTakesE(node.value()));
}

// Marks every definition from which a marked one can be reached, walking
// the references backwards: `from[start[d]]` up to `from[start[d + 1]]`
// are the definitions that name definition d.
void propagateBackwards(const std::vector<uint32_t>& start, const std::vector<uint32_t>& from,
                        std::vector<uint32_t> work,
                        std::vector<uint8_t>& marked) {
  while (!work.empty()) {
    uint32_t d = work.back();
    work.pop_back();
    for (uint32_t k = start[d]; k < start[d + 1]; ++k) {
      if (!marked[from[k]]) {
        marked[from[k]] = 1;
        work.push_back(from[k]);
      }
    }
  }
}

}  // namespace

PredicateScope::PredicateScope(const Schema& scm) : PredicateScope(scm, nullptr) {}

namespace {

// What a walk over some of the definitions finds, each in the order met:
// the references from one to another, the ones whose own patterns hold
// `any` or name an undefined one, and, for a module, the nodes that add an
// import. A failed check ends it, as it would end one walk over them all.
struct DefinitionWalk {
  std::vector<uint32_t> edgeTo, edgeFrom, anyWork, poisonWork;
  std::vector<const SchemaNodeObj*> importing;
  std::exception_ptr failure;
};

// Walks definitions FROM to TO: each one's own `any` and the definitions it
// names, without following them. Each definition's flags are its walk's
// alone to set.
void walkDefinitions(PredicateScope::Memo& m, bool module, uint32_t from, uint32_t to, DefinitionWalk& out) {
  const Definitions& definitions = m.scm->definitions;
  std::vector<const SchemaNodeObj*> pending;
  try {
    for (uint32_t d = from; d < to; ++d) {
      pending.assign(1, m.def(d).get());
      // A chain that starts at no reference ends where it starts; the memo
      // has it now, while the walk reads the node anyway.
      if (!isLocalRef(*pending[0])) m.t.resolved[d] = m.def(d);
      bool hasAny = false;
      while (!pending.empty()) {
        const SchemaNodeObj& node = *pending.back();
        pending.pop_back();
        if (takesE(node)) hasAny = true;
        if (module) {
          checkReference(node);
          std::string_view ignored;
          if (importOf(node, ignored)) out.importing.push_back(&node);
        }
        if (isLocalRef(node)) {
          const size_t target = definitions.indexOf(node.refPath()[0]);
          if (target == Definitions::npos) {
            if (!m.t.poisoned[d]) {
              m.t.poisoned[d] = 1;
              out.poisonWork.push_back(d);
            }
          } else {
            out.edgeTo.push_back(uint32_t(target));
            out.edgeFrom.push_back(d);
          }
        }
        pushChildPointers(pending, node);
      }
      if (hasAny) {
        m.t.embeddable[d] = 1;
        out.anyWork.push_back(d);
      }
    }
  } catch (...) {
    out.failure = std::current_exception();
  }
}

}  // namespace

PredicateScope::PredicateScope(const Schema& scm, const PNode& imports, unsigned helpers) : memo_(nullptr) {
  // A failure midway leaves no scope behind.
  auto made = std::make_unique<Memo>(scm.get(), activeMemo);
  Memo& m = *made;
  const size_t n = scm->definitions.size();
  m.t.resolved.resize(n);
  m.t.embeddable.assign(n, 0);
  m.t.poisoned.assign(n, 0);

  // Each definition's own facts first, then both carried back to whatever
  // names them. With `imports`, the same walk does what checkReferences
  // and then collectRefImports would: it visits the nodes in their order,
  // and only the checks can fail. Shares of the definitions are walked side
  // by side, and what they found taken in their order.
  const bool module = bool(imports);
  const size_t parts = std::max<size_t>(1, std::min<size_t>(size_t(helpers) + 1, n / 1024));
  std::vector<DefinitionWalk> walks(parts);
  auto share = [&](size_t k) { return uint32_t(n * k / parts); };
  PieceCrew(parts - 1, [&](size_t k) {
    walkDefinitions(m, module, share(k), share(k + 1), walks[k]);
  }).run(parts);
  size_t edges = 0;
  for (const DefinitionWalk& w : walks) {
    if (w.failure) std::rethrow_exception(w.failure);
    if (module) {
      for (const SchemaNodeObj* node : w.importing) collectImport(imports, *node);
    }
    edges += w.edgeTo.size();
  }
  // The references grouped by the definition they name.
  std::vector<uint32_t> start(n + 1, 0);
  for (const DefinitionWalk& w : walks) {
    for (uint32_t t : w.edgeTo) ++start[t + 1];
  }
  for (size_t d = 0; d < n; ++d) start[d + 1] += start[d];
  std::vector<uint32_t> from(edges);
  {
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (const DefinitionWalk& w : walks) {
      for (size_t k = 0; k < w.edgeTo.size(); ++k) from[next[w.edgeTo[k]]++] = w.edgeFrom[k];
    }
  }
  std::vector<uint32_t> anyWork, poisonWork;
  for (DefinitionWalk& w : walks) {
    anyWork.insert(anyWork.end(), w.anyWork.begin(), w.anyWork.end());
    poisonWork.insert(poisonWork.end(), w.poisonWork.begin(), w.poisonWork.end());
    w = DefinitionWalk();
  }
  propagateBackwards(start, from, std::move(anyWork), m.t.embeddable);
  propagateBackwards(start, from, std::move(poisonWork), m.t.poisoned);
  memo_ = made.release();
  activeMemo = memo_;
}

void PredicateScope::expect(size_t number, std::string_view name, const SchemaNode& def) {
  expectIn(*memo_, number, name, def);
}

void PredicateScope::Reader::expect(size_t number, std::string_view name, const SchemaNode& def) {
  expectIn(*memo_, number, name, def);
}

namespace {

void expectIn(PredicateScope::Memo& m, size_t number, std::string_view name, const SchemaNode& def) {
  if (number < m.t.resolved.size() && &m.def(uint32_t(number)) == &def && m.name(uint32_t(number)) == name) {
    m.lastFound = uint32_t(number);
  }
}

}  // namespace

bool PredicateScope::resolveAll(const Schema& scm) {
  Memo& m = *memo_;
  for (uint32_t d = 0; d < m.t.resolved.size(); ++d) {
    // Resolved by the walk, or by a chain before it.
    if (m.t.resolved[d]) continue;
    try {
      m.lastFound = d;  // found without hashing its name
      resolveMemo(m, scm, m.def(d), m.name(d));
    } catch (const errors::Error&) {
      return false;  // asked again, it fails again, where it is asked
    }
  }
  m.records = false;
  return true;
}

PredicateScope::Reader::Reader(const PredicateScope& scope)
    : memo_(new Memo(*scope.memo_)), previous_(activeMemo) {
  activeMemo = memo_;
}

PredicateScope::Reader::~Reader() {
  activeMemo = previous_;
  delete memo_;
}

PredicateScope::~PredicateScope() {
  activeMemo = memo_->outer;
  delete memo_;
}

const SchemaNode& definitionNamed(const Schema& scm, std::string_view name) {
  if (PredicateScope::Memo* memo = memoFor(scm)) {
    const uint32_t d = memo->find(name);
    if (d != HashIndex::none) return memo->def(d);
  }
  return scm->definitions.at(name);
}

SchemaNode resolveLocalRefs(const Schema& scm, const SchemaNode& sn) {
  return resolveChain(scm, sn, {});
}

const SchemaNode& resolveLocalRefsInPlace(const Schema& scm, const SchemaNode& sn) {
  return resolveChain(scm, sn, {});
}

void pushChildren(std::vector<SchemaNode>& pending, const SchemaNode& node) {
  if (hasNodes(node->kind())) {
    const auto& nodes = node->nodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) pending.push_back(*it);
    return;
  }
  switch (node->kind()) {
    case snkAlt:
      pending.push_back(node->altBranch());
      break;
    case snkEmbedded:
      pending.push_back(node->embed());
      break;
    case snkNamed:
      pending.push_back(node->pattern());
      break;
    default:
      break;  // leaves: any, atoms, literals and references
  }
}

void pushChildPointers(std::vector<const SchemaNodeObj*>& pending, const SchemaNodeObj& node) {
  if (hasNodes(node.kind())) {
    const auto& nodes = node.nodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) pending.push_back(it->get());
    return;
  }
  switch (node.kind()) {
    case snkAlt:
      pending.push_back(node.altBranch().get());
      break;
    case snkEmbedded:
      pending.push_back(node.embed().get());
      break;
    case snkNamed:
      pending.push_back(node.pattern().get());
      break;
    default:
      break;  // leaves: any, atoms, literals and references
  }
}

bool isConst(const Schema& scm, const SchemaNode& sn) {
  if (!isLocalRef(sn)) return sn->kind() == snkLiteral;
  return resolveChain(scm, sn, {})->kind() == snkLiteral;
}

bool isConstDefinition(const Schema& scm, std::string_view name, const SchemaNode& def) {
  return resolveChain(scm, def, name)->kind() == snkLiteral;
}

bool isEmbeddable(const Schema& scm, const SchemaNode& sn) {
  PredicateScope::Memo* memo = memoFor(scm);
  if (!memo) {
    std::unordered_set<std::string> visited;
    return isEmbeddable(scm, sn, visited);
  }
  // Names the memo answers need no place in `visited`: met again they give
  // the same answer, and a true one ends the walk the first time. Only the
  // plain walks through definitions that reach an undefined name keep it.
  std::unordered_set<std::string> visited;
  std::vector<const SchemaNodeObj*> pending{sn.get()};
  while (!pending.empty()) {
    const SchemaNodeObj& node = *pending.back();
    pending.pop_back();
    if (takesE(node)) return true;
    if (node.kind() != snkRef) {
      pushChildPointers(pending, node);
      continue;
    }
    if (node.refPath().size() != 1) continue;
    const std::string& name = node.refPath()[0];
    const uint32_t d = memo->find(name);
    if (d != HashIndex::none && !memo->t.poisoned[d]) {
      if (memo->t.embeddable[d]) return true;
      continue;
    }
    if (visited.insert(name).second) pending.push_back(scm->definitions.at(name).get());
  }
  return false;
}

bool isEmbeddableDefinition(const Schema& scm, std::string_view name, const SchemaNode& def) {
  if (PredicateScope::Memo* memo = memoFor(scm)) {
    const uint32_t d = memo->find(name);
    // The walk from a definition that reaches no undefined name finds what
    // the memo holds for it.
    if (d != HashIndex::none && memo->def(d).get() == def.get() && !memo->t.poisoned[d]) {
      return memo->t.embeddable[d] != 0;
    }
  }
  return isEmbeddable(scm, def);
}

bool isEmbeddable(const Schema& scm, const SchemaNode& sn,
                  std::unordered_set<std::string>& visited) {
  // Depth first, left to right, stopping at the first `any`: the order in
  // which names join `visited` and undefined names fail is that of a plain
  // recursive walk.
  PredicateScope::Memo* memo = memoFor(scm);
  std::vector<const SchemaNodeObj*> pending{sn.get()};
  while (!pending.empty()) {
    const SchemaNodeObj& node = *pending.back();
    pending.pop_back();
    switch (node.kind()) {
      case snkAny:
        return true;
      case snkLiteral:
        if (literalTakesE(node.value())) return true;
        break;
      case snkRef:
        if (node.refPath().size() == 1 && visited.insert(node.refPath()[0]).second) {
          const std::string& name = node.refPath()[0];
          // A definition that reaches no undefined name is answered from
          // the memo: its walk could neither fail nor find more.
          if (memo) {
            const uint32_t d = memo->find(name);
            if (d != HashIndex::none && !memo->t.poisoned[d]) {
              if (memo->t.embeddable[d]) return true;
              break;
            }
          }
          pending.push_back(scm->definitions.at(name).get());
        }
        break;
      default:
        pushChildPointers(pending, node);
        break;
    }
  }
  return false;
}

bool isSymbolEnum(const Schema& scm, const SchemaNode& sn) {
  const SchemaNode& node = isLocalRef(sn) ? resolveChain(scm, sn, {}) : sn;
  if (node->kind() != snkOr) return false;
  for (const SchemaNode& alt : node->nodes()) {
    // The reader makes only alternatives here; anything else is no
    // enumeration member.
    if (alt->kind() != snkAlt) return false;
    const SchemaNode& branch = alt->altBranch();
    if (branch->kind() != snkLiteral || branch->value().kind() != preserves::pkSymbol) return false;
  }
  return true;
}

bool isPreserve(const PNode& node) {
  if (node->kind() != nkBracketExpr) return false;
  // The form preserveIdent builds prints so; any other is rendered to see.
  const SonList& sons = node->sons();
  if (node->comment().empty() && sons.size() == 2 && sons[0]->kind() == nkIdent &&
      sons[1]->kind() == nkIdent && sons[0]->ident() && sons[1]->ident() &&
      sons[0]->comment().empty() && sons[1]->comment().empty() &&
      sons[0]->ident()->s == "Preserve" && sons[1]->ident()->s == "E") {
    return true;
  }
  return toString(node) == "Preserve[E]";
}

}  // namespace tarnwick
