// Short builders for schema trees in tests.
#pragma once

#include <string>
#include <vector>

#include "preserves/schemas/schemas.h"

namespace preserves::schemas::testing {

// Calls nest to build a tree from the leaves up; leaving out the children gives a node with an
// empty list.
inline SchemaNode node(SchemaNodeKind kind, std::vector<SchemaNode> children = {}) {
  return newWithNodes(kind, children);
}
inline SchemaNode leaf(SchemaNodeKind kind) { return newSchemaNode(kind); }
// The node gets its kind before its payload because the accessors check the kind: atom() on an
// snkLiteral node, for one, raises FieldDefect.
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
// Shares newLabelled with alt; the kind decides whether the label is read back through name() or
// altLabel().
inline SchemaNode named(const std::string& name, SchemaNode pattern) {
  return newLabelled(snkNamed, name, std::move(pattern));
}
inline SchemaNode alt(const std::string& label, SchemaNode branch) {
  return newLabelled(snkAlt, label, std::move(branch));
}
inline SchemaNode embedded(SchemaNode inner) {
  auto n = newSchemaNode(snkEmbedded);
  n->embed() = std::move(inner);
  return n;
}

}  // namespace preserves::schemas::testing
