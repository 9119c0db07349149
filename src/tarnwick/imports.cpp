// The modules a generated module imports beyond its two fixed ones, and the
// refusal of references that could name no module.
#include "errors/errors.h"
#include "tarnwick/generator.h"

namespace tarnwick {

using namespace preserves::schemas;

namespace {

// Calls `visit` on every node of the pattern tree, depth first and left to
// right (a parent before its children), with an explicit stack of plain
// pointers: the tree is not changed meanwhile, so no copy need hold it.
template <typename Visit>
void walkPattern(const SchemaNode& root, std::vector<const SchemaNodeObj*>& pending, Visit&& visit) {
  pending.assign(1, root.get());
  while (!pending.empty()) {
    const SchemaNodeObj& node = *pending.back();
    pending.pop_back();
    visit(node);
    pushChildPointers(pending, node);
  }
}

// A handle on a node of the walk for the printer, owning nothing: the
// schema holds the node throughout.
SchemaNode refNode(const SchemaNodeObj& node) {
  return SchemaNode(SchemaNode(), const_cast<SchemaNodeObj*>(&node));
}

void collectInto(const PNode& imports, const SchemaNode& sn, std::vector<const SchemaNodeObj*>& pending) {
  // A dictionary-of pattern's key and value are walked too: a reference into
  // another module there needs that module as much as one anywhere else.
  walkPattern(sn, pending, [&](const SchemaNodeObj& node) { collectImport(imports, node); });
}

}  // namespace

bool importOf(const SchemaNodeObj& node, std::string_view& module) {
  switch (node.kind()) {
    case snkLiteral:
      if (!preserves::isDictionary(node.value())) return false;
      module = "std/tables";
      return true;
    case snkDictOf:
      module = "std/tables";
      return true;
    case snkRef:
      if (node.refPath().size() < 2) return false;
      module = node.refPath()[0];
      return true;
    default:
      return false;
  }
}

void collectImport(const PNode& imports, const SchemaNodeObj& node) {
  std::string_view module;
  if (importOf(node, module)) add(imports, ident(module));
}

void checkReference(const SchemaNodeObj& node) {
  if (node.kind() != snkRef) return;
  for (const std::string& component : node.refPath()) {
    if (component.empty()) throw errors::ValueError("invalid reference " + toString(refNode(node)));
  }
  // Only the first component is imported; Nim has no way to name a
  // module inside it as `a.b.C` would.
  if (node.refPath().size() > 2) {
    throw errors::ValueError("reference into a nested module: " + toString(refNode(node)));
  }
}

void collectRefImports(const PNode& imports, const Schema& scm) {
  std::vector<const SchemaNodeObj*> pending;
  for (const auto& [name, def] : scm->definitions) collectInto(imports, def, pending);
}

void collectRefImports(const PNode& imports, const SchemaNode& sn) {
  std::vector<const SchemaNodeObj*> pending;
  collectInto(imports, sn, pending);
}

void checkReferences(const Schema& scm) {
  std::vector<const SchemaNodeObj*> pending;
  for (const auto& [name, def] : scm->definitions) {
    walkPattern(def, pending, [](const SchemaNodeObj& node) { checkReference(node); });
  }
}

}  // namespace tarnwick
