// The one builder that reads a schema node. Kept apart from nimast.h so that
// the syntax-tree library does not depend on the schema library; whoever
// includes this links preserves_schemas.
#pragma once

#include <string>

#include "errors/errors.h"
#include "preserves/schemas/schemas.h"
#include "tarnwick/nim/nimast.h"

namespace tarnwick {

// The single node of a sequence-of or set-of pattern's nodes. A kind without
// nodes raises the schema node's own FieldDefect.
inline preserves::schemas::SchemaNode child(const preserves::schemas::SchemaNode& sn) {
  const auto& nodes = sn->nodes();
  if (nodes.size() != 1) {
    throw errors::AssertionDefect(std::string("builders_schema.h(") + std::to_string(__LINE__) +
                                  ", 3) `sn.nodes.len == 1` ");
  }
  return nodes[0];
}

}  // namespace tarnwick
