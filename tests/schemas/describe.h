// A kind-tagged rendering of schema trees, so that tests pin node kinds and
// fields that the schema-syntax printer leaves out.
#pragma once

#include <string>

#include "preserves/schemas/schemas.h"

namespace preserves::schemas::testing {

// Recurses through the children, so a record of the symbol a and an int comes out as Rec(Lit(a)
// Atom(int)). Tests compare these strings exactly, so a change of spelling or spacing here changes
// what they expect.
inline std::string describe(const SchemaNode& n) {
  // A null handle is rendered too, since the switch below would dereference it.
  if (!n) return "null";
  auto list = [](const char* name, NodeList nodes) {
    std::string out = std::string(name) + "(";
    for (size_t i = 0; i < nodes.size(); ++i) {
      // The separator goes before each item but the first, so an empty list gives "Or()" with no
      // stray space.
      if (i > 0) out += " ";
      out += describe(nodes[i]);
    }
    return out + ")";
  };
  switch (n->kind()) {
    case snkOr: return list("Or", n->nodes());
    case snkAnd: return list("And", n->nodes());
    case snkAlt: return "Alt[" + std::string(n->altLabel()) + "](" + describe(n->altBranch()) + ")";
    case snkAny: return "Any";
    case snkAtom: return std::string("Atom(") + atomName(n->atom()) + ")";
    case snkEmbedded: return "Embedded(" + describe(n->embed()) + ")";
    case snkLiteral: return "Lit(" + toString(n->value()) + ")";
    case snkSequenceOf: return list("SeqOf", n->nodes());
    case snkSetOf: return list("SetOf", n->nodes());
    case snkDictOf: return list("DictOf", n->nodes());
    case snkRecord: return list("Rec", n->nodes());
    case snkTuple: return list("Tuple", n->nodes());
    case snkVariableTuple: return list("VarTuple", n->nodes());
    case snkDictionary: return list("Dict", n->nodes());
    case snkNamed: return "Named[" + std::string(n->name()) + "](" + describe(n->pattern()) + ")";
    // Path parts are joined by commas: {"a", "b"} gives Ref(a,b).
    case snkRef: {
      std::string out = "Ref(";
      for (size_t i = 0; i < n->refPath().size(); ++i) {
        if (i > 0) out += ",";
        out += n->refPath()[i];
      }
      return out + ")";
    }
  }
  // Reached only when the kind matches none of the cases above.
  return "?";
}

}  // namespace preserves::schemas::testing
