// The conversion procedures of definitions that yield a type. None are
// generated yet.
#include "tarnwick/generator.h"

namespace tarnwick {

void generateProcs(std::vector<PNode>& /*procs*/, const Schema& /*scm*/,
                   const std::string& /*name*/, const SchemaNode& /*def*/) {}

}  // namespace tarnwick
