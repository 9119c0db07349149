// Small constructors of schema trees, so tests state the pattern they mean
// without going through the schema reader: the schema tests' own, and a few
// more for whole schemas.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "preserves/preserves.h"
#include "preserves/schemas/schemas.h"
#include "../schemas/builders.h"

namespace sb {

using preserves::Preserve;
using namespace preserves::schemas;

using namespace preserves::schemas::testing;

inline SchemaNode any() { return leaf(snkAny); }
inline SchemaNode sym(const std::string& s) { return litSym(s); }
inline SchemaNode integer(int64_t i) { return lit(Preserve::integer(i)); }
inline SchemaNode dotted(std::vector<std::string> path) { return ref(std::move(path)); }
inline SchemaNode refTo(const std::string& name) { return dotted({name}); }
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
