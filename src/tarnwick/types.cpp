// Type expressions by pattern kind and the named type definitions built on
// them. Only the look-up of types made already is in place so far: every
// pattern kind is refused until its type lands.
#include "tarnwick/generator.h"

namespace tarnwick {

using namespace preserves::schemas;

TypeSpec nimTypeOf(const Schema& /*scm*/, TypeTable& types, const SchemaNode& pattern,
                   const std::string& name) {
  // A name made already is its type, whatever the pattern: nested calls
  // share member types this way.
  if (!name.empty() && types.contains(name)) return types.at(name);
  missingTypeGenerator(pattern);
}

PNode typeDef(const SchemaNode& def, const std::string& /*name*/, const PNode& /*type*/,
              bool /*embeddable*/) {
  // Reached only through a record's type, which is refused above for now.
  missingTypeGenerator(def);
}

}  // namespace tarnwick
