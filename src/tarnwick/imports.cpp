// The modules a generated module imports beyond its two fixed ones, and the
// refusal of references that could name no module.
#include <functional>

#include "errors/errors.h"
#include "tarnwick/generator.h"

namespace tarnwick {

using namespace preserves::schemas;

namespace {

// Calls `visit` on every node of the pattern tree, depth first and left to
// right (a parent before its children), with an explicit stack.
void walkPattern(const SchemaNode& root, const std::function<void(const SchemaNode&)>& visit) {
  std::vector<SchemaNode> pending{root};
  while (!pending.empty()) {
    SchemaNode node = std::move(pending.back());
    pending.pop_back();
    visit(node);
    pushChildren(pending, node);
  }
}

}  // namespace

void collectRefImports(const PNode& imports, const Schema& scm) {
  for (const auto& [name, def] : scm->definitions) collectRefImports(imports, def);
}

void collectRefImports(const PNode& imports, const SchemaNode& sn) {
  // A dictionary-of pattern's key and value are walked too: a reference into
  // another module there needs that module as much as one anywhere else.
  walkPattern(sn, [&](const SchemaNode& node) {
    switch (node->kind()) {
      case snkLiteral:
        if (preserves::isDictionary(node->value())) add(imports, ident("std/tables"));
        break;
      case snkDictOf:
        add(imports, ident("std/tables"));
        break;
      case snkRef:
        if (node->refPath().size() >= 2) add(imports, ident(node->refPath()[0]));
        break;
      default:
        break;
    }
  });
}

void checkReferences(const Schema& scm) {
  for (const auto& [name, def] : scm->definitions) {
    walkPattern(def, [&](const SchemaNode& node) {
      if (node->kind() != snkRef) return;
      for (const std::string& component : node->refPath()) {
        if (component.empty()) throw errors::ValueError("invalid reference " + toString(node));
      }
      // Only the first component is imported; Nim has no way to name a
      // module inside it as `a.b.C` would.
      if (node->refPath().size() > 2) {
        throw errors::ValueError("reference into a nested module: " + toString(node));
      }
    });
  }
}

}  // namespace tarnwick
