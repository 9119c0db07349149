// libFuzzer target for the schema reader. Includes resolve inside a scratch
// folder holding a few includable files; every input must end in a schema
// or in one of the reader's exceptions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "errors/errors.h"
#include "preserves/schemas/schemas.h"
#include "scratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::makeScratch(
      "fuzz_schema",
      {{"main.prs", "version 1 . M = int ."},
       {"inc.prs", "I = <i @x int> . J = =j / =k ."},
       {"sub/other.prs", "embeddedType Cap . O = [string ...] . include \"../inc.prs\" ."},
       {"plain", "version 1 . P = {a: int} ."},
       {"loop.prs", "L = any . include \"loop.prs\" ."},
       {"broken.prs", "B = <b"}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (fuzzing::leavesScratch(text)) return 0;
  try {
    preserves::schemas::Schema schema =
        preserves::schemas::parsePreservesSchema(text, fuzzing::mainSchemaPath());
    for (const auto& [name, node] : schema->definitions) {
      (void)preserves::schemas::toString(node);
    }
  } catch (const errors::Error&) {
    // Every specified failure is one of these.
  }
  return 0;
}
