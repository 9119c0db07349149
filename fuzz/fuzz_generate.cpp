// libFuzzer target over the whole generator: schema text in, module text
// out, nothing written. Every input must end in a module or in one of the
// documented failures. Includes resolve inside a scratch folder holding a
// few includable files, removed at exit.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "errors/errors.h"
#include "preserves/schemas/schemas.h"
#include "tarnwick/tarnwick.h"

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
  char tmpl[] = "/tmp/fuzz_generate_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) abort();
  scratch = dir;
  atexit(removeScratch);
  put("main.prs", "version 1 . M = int .");
  put("inc.prs", "I = <i @x int> . J = =j / =k . K = [I ...] .");
  put("loop.prs", "L = any . include \"loop.prs\" .");
}

// Includes that leave the scratch folder could name anything on the
// machine (a FIFO or /dev/zero would be read forever): only bare words and
// relative paths without "../" stay inside.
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
  // Each input's tree is released with it.
  tarnwick::NodeArena arena;
  preserves::schemas::Schema schema;
  try {
    schema = preserves::schemas::parsePreservesSchema(text, scratch + "/main.prs");
  } catch (const errors::Error&) {
    return 0;  // every documented failure is one of these
  }
  // The module made as one tree and the one written piece by piece are one
  // text, or fail alike.
  std::string outcomes[2];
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
  return 0;
}
