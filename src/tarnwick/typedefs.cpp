// The forms of the type section's entries: a named, exported type (with the
// record pragma for a record), and the enumeration of an or-pattern's labels.
#include "errors/errors.h"
#include "tarnwick/generator.h"

namespace tarnwick {

using namespace preserves::schemas;

PNode typeDef(const SchemaNode& def, const std::string& name, const PNode& type, bool embeddable) {
  PNode namePart = exportIdent(name);
  if (def->kind() == snkRecord) {
    PNode pragma = nn(nkPragma, nn(nkExprColonExpr, ident("record"),
                                   newStrNode(nkStrLit, recordLabel(def))));
    namePart = nn(nkPragmaExpr, namePart, pragma);
  }
  // A bare type name takes E as written: `X*[E = void] = Preserve` would be
  // Preserve[void] whatever X is given.
  PNode rhs = embeddable && type->kind() == nkIdent ? parameterize(type, true) : type;
  return nn(nkTypeDef, namePart, embeddingParams(embeddable), rhs);
}

PNode toEnumTy(const SchemaNode& node) {
  PNode e = nn(nkEnumTy, sharedEmpty());
  NimNames values("alternatives");
  for (const SchemaNode& alt : node->nodes()) {
    std::string value = normalize(alt->altLabel());
    values.add(value, alt->altLabel());
    add(e, quotedName(value));
  }
  return e;
}

PNode toEnumDef(const std::string& name, const SchemaNode& node) {
  return nn(nkTypeDef, nn(nkPragmaExpr, exportIdent(name), nn(nkPragma, ident("pure"))),
            sharedEmpty(), toEnumTy(node));
}

}  // namespace tarnwick
