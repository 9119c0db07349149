// The questions the generator asks about patterns. Each follows references
// with a loop or an explicit stack, so neither a long chain of definitions
// nor a cycle of them can run the process stack out.
#include <unordered_set>

#include "errors/errors.h"
#include "tarnwick/generator.h"

namespace tarnwick {

using namespace preserves::schemas;

struct PredicateScope::Memo {
  const SchemaObj* scm;
  Memo* outer;
  // Definition name to the pattern its chain of one-component references
  // ends at, for chains that ended without a failure.
  std::unordered_map<std::string, SchemaNode> resolved;
  // Per definition: whether `any` is reachable, and whether an undefined
  // name is. Questions that can reach an undefined name take the plain walk,
  // so that the name reported is the one that walk meets first.
  std::unordered_map<std::string, bool> embeddable;
  std::unordered_set<std::string> poisoned;
};

namespace {

thread_local PredicateScope::Memo* activeMemo = nullptr;

PredicateScope::Memo* memoFor(const Schema& scm) {
  for (PredicateScope::Memo* m = activeMemo; m; m = m->outer) {
    if (m->scm == scm.get()) return m;
  }
  return nullptr;
}

bool isLocalRef(const SchemaNode& sn) {
  return sn->kind() == snkRef && sn->refPath().size() == 1;
}

// Follows one-component references to the pattern they end at. A name met
// twice means the definitions only name one another and stand for nothing;
// the message names the definition at which the chain closes, which is the
// one asked about whenever that one lies on the cycle.
SchemaNode resolveChain(const Schema& scm, SchemaNode sn, std::string_view startName) {
  PredicateScope::Memo* memo = memoFor(scm);
  std::vector<std::string> path;
  if (!startName.empty()) {
    if (memo) {
      auto it = memo->resolved.find(std::string(startName));
      if (it != memo->resolved.end()) return it->second;
    }
    path.emplace_back(startName);
  }
  std::unordered_set<std::string> seen(path.begin(), path.end());
  while (isLocalRef(sn)) {
    const std::string& name = sn->refPath()[0];
    if (memo) {
      auto it = memo->resolved.find(name);
      if (it != memo->resolved.end()) {
        sn = it->second;
        break;
      }
    }
    if (!seen.insert(name).second) throw errors::ValueError("cyclic definition of " + name);
    path.push_back(name);
    sn = scm->definitions.at(name);
  }
  if (memo) {
    for (const std::string& name : path) memo->resolved.emplace(name, sn);
  }
  return sn;
}

// The one-component names a pattern refers to, and whether `any` stands in
// it, without following the references.
void scanPattern(const SchemaNode& root, bool& hasAny, std::vector<std::string>& refs) {
  std::vector<SchemaNode> pending{root};
  while (!pending.empty()) {
    SchemaNode node = std::move(pending.back());
    pending.pop_back();
    if (node->kind() == snkAny || (node->kind() == snkLiteral && literalTakesE(node->value()))) {
      hasAny = true;
    }
    if (isLocalRef(node)) refs.push_back(node->refPath()[0]);
    pushChildren(pending, node);
  }
}

// Marks every definition from which a marked one can be reached, walking
// the references backwards.
void propagateBackwards(const std::unordered_map<std::string, std::vector<std::string>>& referrers,
                        std::vector<std::string> work, std::unordered_set<std::string>& marked) {
  while (!work.empty()) {
    std::string name = std::move(work.back());
    work.pop_back();
    auto it = referrers.find(name);
    if (it == referrers.end()) continue;
    for (const std::string& from : it->second) {
      if (marked.insert(from).second) work.push_back(from);
    }
  }
}

}  // namespace

PredicateScope::PredicateScope(const Schema& scm) : memo_(new Memo{scm.get(), activeMemo, {}, {}, {}}) {
  std::unordered_map<std::string, std::vector<std::string>> referrers;
  std::unordered_set<std::string> withAny;
  std::vector<std::string> anyWork, poisonWork;
  for (const auto& [name, def] : scm->definitions) {
    bool hasAny = false;
    std::vector<std::string> refs;
    scanPattern(def, hasAny, refs);
    if (hasAny && withAny.insert(name).second) anyWork.push_back(name);
    for (std::string& ref : refs) {
      if (!scm->definitions.contains(ref) && memo_->poisoned.insert(name).second) {
        poisonWork.push_back(name);
      }
      referrers[std::move(ref)].push_back(name);
    }
  }
  propagateBackwards(referrers, std::move(anyWork), withAny);
  propagateBackwards(referrers, std::move(poisonWork), memo_->poisoned);
  for (const auto& [name, def] : scm->definitions) memo_->embeddable[name] = withAny.contains(name);
  activeMemo = memo_;
}

PredicateScope::~PredicateScope() {
  activeMemo = memo_->outer;
  delete memo_;
}

SchemaNode resolveLocalRefs(const Schema& scm, const SchemaNode& sn) {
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

bool isConst(const Schema& scm, const SchemaNode& sn) {
  return resolveChain(scm, sn, {})->kind() == snkLiteral;
}

bool isConstDefinition(const Schema& scm, std::string_view name, const SchemaNode& def) {
  return resolveChain(scm, def, name)->kind() == snkLiteral;
}

bool isEmbeddable(const Schema& scm, const SchemaNode& sn) {
  std::unordered_set<std::string> visited;
  return isEmbeddable(scm, sn, visited);
}

bool isEmbeddable(const Schema& scm, const SchemaNode& sn,
                  std::unordered_set<std::string>& visited) {
  // Depth first, left to right, stopping at the first `any`: the order in
  // which names join `visited` and undefined names fail is that of a plain
  // recursive walk.
  PredicateScope::Memo* memo = memoFor(scm);
  std::vector<SchemaNode> pending{sn};
  while (!pending.empty()) {
    SchemaNode node = std::move(pending.back());
    pending.pop_back();
    switch (node->kind()) {
      case snkAny:
        return true;
      case snkLiteral:
        if (literalTakesE(node->value())) return true;
        break;
      case snkRef:
        if (node->refPath().size() == 1 && visited.insert(node->refPath()[0]).second) {
          const std::string& name = node->refPath()[0];
          // A definition that reaches no undefined name is answered from
          // the memo: its walk could neither fail nor find more.
          if (memo && !memo->poisoned.contains(name) && scm->definitions.contains(name)) {
            if (memo->embeddable.at(name)) return true;
            break;
          }
          pending.push_back(scm->definitions.at(name));
        }
        break;
      default:
        pushChildren(pending, node);
        break;
    }
  }
  return false;
}

bool isSymbolEnum(const Schema& scm, const SchemaNode& sn) {
  SchemaNode node = resolveChain(scm, sn, {});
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
  return node->kind() == nkBracketExpr && toString(node) == "Preserve[E]";
}

}  // namespace tarnwick
