// The procedures of constant definitions. None are generated yet: a
// constant definition adds nothing to the module.
#include "tarnwick/generator.h"

namespace tarnwick {

void generateConstProcs(std::vector<PNode>& /*procs*/, const Schema& /*scm*/,
                        const std::string& /*name*/, const SchemaNode& /*def*/) {}

}  // namespace tarnwick
