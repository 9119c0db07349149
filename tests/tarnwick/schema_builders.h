// Small constructors of schema trees, so tests state the pattern they mean
// without going through the schema reader.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "preserves/preserves.h"
#include "preserves/schemas/schemas.h"

namespace sb {

using preserves::Preserve;
using namespace preserves::schemas;

inline SchemaNode node(SchemaNodeKind kind, std::vector<SchemaNode> nodes = {}) {
  SchemaNode n = newSchemaNode(kind);
  for (auto& c : nodes) add(n, c);
  return n;
}
inline SchemaNode any() { return newSchemaNode(snkAny); }
inline SchemaNode atom(AtomKind a) {
  SchemaNode n = newSchemaNode(snkAtom);
  n->atom() = a;
  return n;
}
inline SchemaNode lit(Preserve v) {
  SchemaNode n = newSchemaNode(snkLiteral);
  n->value() = std::move(v);
  return n;
}
inline SchemaNode sym(const std::string& s) { return lit(preserves::symbol(s)); }
inline SchemaNode integer(int64_t i) { return lit(Preserve::integer(i)); }
inline SchemaNode dotted(std::vector<std::string> path) {
  SchemaNode n = newSchemaNode(snkRef);
  n->refPath() = std::move(path);
  return n;
}
inline SchemaNode refTo(const std::string& name) { return dotted({name}); }
inline SchemaNode named(const std::string& name, SchemaNode p) {
  SchemaNode n = newSchemaNode(snkNamed);
  n->name() = name;
  n->pattern() = std::move(p);
  return n;
}
inline SchemaNode alt(const std::string& label, SchemaNode branch) {
  SchemaNode n = newSchemaNode(snkAlt);
  n->altLabel() = label;
  n->altBranch() = std::move(branch);
  return n;
}
inline SchemaNode embedded(SchemaNode inner) {
  SchemaNode n = newSchemaNode(snkEmbedded);
  n->embed() = std::move(inner);
  return n;
}
inline SchemaNode record(const std::string& label, std::vector<SchemaNode> fields = {}) {
  fields.insert(fields.begin(), sym(label));
  return node(snkRecord, std::move(fields));
}
inline SchemaNode tuple(std::vector<SchemaNode> nodes) { return node(snkTuple, std::move(nodes)); }
inline SchemaNode seqOf(SchemaNode e) { return node(snkSequenceOf, {std::move(e)}); }
inline SchemaNode dictOf(SchemaNode k, SchemaNode v) {
  return node(snkDictOf, {std::move(k), std::move(v)});
}

inline Schema schema(std::vector<std::pair<std::string, SchemaNode>> defs) {
  Schema scm = std::make_shared<SchemaObj>();
  scm->version = 1;
  for (auto& [name, def] : defs) scm->definitions.put(name, def);
  return scm;
}

}  // namespace sb
