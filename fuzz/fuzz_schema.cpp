// libFuzzer target for the schema reader. Includes resolve inside a scratch
// folder holding a few includable files; every input must end in a schema
// or in one of the reader's exceptions.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "errors/errors.h"
#include "preserves/schemas/schemas.h"

namespace {

std::string scratch;

void put(const std::string& name, const std::string& text) {
  std::ofstream(scratch + "/" + name, std::ios::binary) << text;
}

void removeScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

void setUp() {
  char tmpl[] = "/tmp/fuzz_schema_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) abort();
  scratch = dir;
  atexit(removeScratch);
  mkdir((scratch + "/sub").c_str(), 0700);
  put("main.prs", "version 1 . M = int .");
  put("inc.prs", "I = <i @x int> . J = =j / =k .");
  put("sub/other.prs", "embeddedType Cap . O = [string ...] . include \"../inc.prs\" .");
  put("plain", "version 1 . P = {a: int} .");
  put("loop.prs", "L = any . include \"loop.prs\" .");
  put("broken.prs", "B = <b");
}

// Includes that leave the scratch folder could name anything on the
// machine: /dev/zero or a FIFO would be read forever. A relative path can
// only climb out through "../" (".." at its end names a directory) and a
// bare word cannot climb at all.
bool leavesScratch(std::string_view text) {
  if (text.find("include") == std::string_view::npos) return false;
  return text.find("\"/") != std::string_view::npos || text.find("../") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (leavesScratch(text)) return 0;
  try {
    preserves::schemas::Schema schema =
        preserves::schemas::parsePreservesSchema(text, scratch + "/main.prs");
    for (const auto& [name, node] : schema->definitions) {
      (void)preserves::schemas::toString(node);
    }
  } catch (const errors::Error&) {
    // Every specified failure is one of these.
  }
  return 0;
}
