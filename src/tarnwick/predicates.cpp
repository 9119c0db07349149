// The questions the generator asks about patterns. Each follows references
// with a loop or an explicit stack, so neither a long chain of definitions
// nor a cycle of them can run the process stack out.
#include <unordered_set>

#include "errors/errors.h"
#include "tarnwick/generator.h"

namespace tarnwick {

using namespace preserves::schemas;

namespace {

bool isLocalRef(const SchemaNode& sn) {
  return sn->kind() == snkRef && sn->refPath().size() == 1;
}

// Follows one-component references to the pattern they end at. A name met
// twice means the definitions only name one another and stand for nothing;
// the message names the definition at which the chain closes, which is the
// one asked about whenever that one lies on the cycle.
SchemaNode resolveLocalRefs(const Schema& scm, SchemaNode sn, std::string_view startName = {}) {
  std::unordered_set<std::string> seen;
  if (!startName.empty()) seen.emplace(startName);
  while (isLocalRef(sn)) {
    const std::string& name = sn->refPath()[0];
    if (!seen.insert(name).second) throw errors::ValueError("cyclic definition of " + name);
    sn = scm->definitions.at(name);
  }
  return sn;
}

}  // namespace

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
  return resolveLocalRefs(scm, sn)->kind() == snkLiteral;
}

bool isConstDefinition(const Schema& scm, std::string_view name, const SchemaNode& def) {
  return resolveLocalRefs(scm, def, name)->kind() == snkLiteral;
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
  std::vector<SchemaNode> pending{sn};
  while (!pending.empty()) {
    SchemaNode node = std::move(pending.back());
    pending.pop_back();
    switch (node->kind()) {
      case snkAny:
        return true;
      case snkRef:
        if (node->refPath().size() == 1 && visited.insert(node->refPath()[0]).second) {
          pending.push_back(scm->definitions.at(node->refPath()[0]));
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
  SchemaNode node = resolveLocalRefs(scm, sn);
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
