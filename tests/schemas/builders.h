// Short builders for schema trees in tests.
#pragma once

#include <string>
#include <vector>

#include "preserves/schemas/schemas.h"

namespace preserves::schemas::testing {

inline SchemaNode node(SchemaNodeKind kind, std::vector<SchemaNode> children = {}) {
  return add(newSchemaNode(kind), children);
}
inline SchemaNode leaf(SchemaNodeKind kind) { return newSchemaNode(kind); }
inline SchemaNode atom(AtomKind kind) {
  auto n = newSchemaNode(snkAtom);
  n->atom() = kind;
  return n;
}
inline SchemaNode lit(Preserve value) {
  auto n = newSchemaNode(snkLiteral);
  n->value() = std::move(value);
  return n;
}
inline SchemaNode litSym(const std::string& text) { return lit(symbol(text)); }
inline SchemaNode ref(std::vector<std::string> path) {
  auto n = newSchemaNode(snkRef);
  n->refPath() = std::move(path);
  return n;
}
inline SchemaNode named(const std::string& name, SchemaNode pattern) {
  auto n = newSchemaNode(snkNamed);
  n->name() = name;
  n->pattern() = std::move(pattern);
  return n;
}
inline SchemaNode alt(const std::string& label, SchemaNode branch) {
  auto n = newSchemaNode(snkAlt);
  n->altLabel() = label;
  n->altBranch() = std::move(branch);
  return n;
}
inline SchemaNode embedded(SchemaNode inner) {
  auto n = newSchemaNode(snkEmbedded);
  n->embed() = std::move(inner);
  return n;
}

}  // namespace preserves::schemas::testing
