// libFuzzer target over the whole generator: schema text in, module text
// out, nothing written. Every input must end in a module or in one of the
// documented failures. Includes resolve inside a scratch folder holding a
// few includable files, removed at exit.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "errors/errors.h"
#include "preserves/schemas/schemas.h"
#include "scratch.h"
#include "tarnwick/tarnwick.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::makeScratch("fuzz_generate",
                       {{"main.prs", "version 1 . M = int ."},
                        {"inc.prs", "I = <i @x int> . J = =j / =k . K = [I ...] ."},
                        {"loop.prs", "L = any . include \"loop.prs\" ."}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (fuzzing::leavesScratch(text)) return 0;
  // Each input's tree is released with it.
  tarnwick::NodeArena arena;
  preserves::schemas::Schema schema;
  try {
    schema = preserves::schemas::parsePreservesSchema(text, fuzzing::mainSchemaPath());
  } catch (const errors::Error&) {
    return 0;  // every documented failure is one of these
  }
  // The module made as one tree, the one written piece by piece, and the
  // one made by worker threads a definition at a time are one text, or fail
  // alike.
  std::string outcomes[3];
  try {
    outcomes[0] = tarnwick::renderTree(tarnwick::buildModule(schema));
    if (outcomes[0].empty()) abort();  // every module has at least its imports
  } catch (const errors::Error& e) {
    outcomes[0] = std::string("failure ") + e.kind() + ": " + e.message();
  }
  try {
    outcomes[1] = tarnwick::renderModule(schema);
  } catch (const errors::Error& e) {
    outcomes[1] = std::string("failure ") + e.kind() + ": " + e.message();
  }
  if (outcomes[0] != outcomes[1]) abort();
  // Threads change nothing for a single definition.
  if (schema->definitions.size() < 2) return 0;
  try {
    outcomes[2] = tarnwick::renderModule(schema, tarnwick::Threads{2, 1});
  } catch (const errors::Error& e) {
    outcomes[2] = std::string("failure ") + e.kind() + ": " + e.message();
  }
  if (outcomes[2] != outcomes[1]) abort();
  return 0;
}
