// The code generator's door: one schema in, one Nim module out, and the
// command-line driver around it.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preserves/schemas/schemas.h"
#include "tarnwick/nim/nimast.h"

namespace tarnwick {

// The whole module of one schema as a syntax tree. Every failure of the
// generator is raised here, before anything is written.
PNode buildModule(const preserves::schemas::Schema& scm);
// Who makes a module's procedures and renders its parts: the calling thread
// alone, or WORKERS threads more beside it, each taking BATCH definitions at
// a time. The module and its failures are the same either way.
struct Threads {
  unsigned workers = 0;
  size_t batch = 32;
};
// As many as pay for SCHEMA: none for a small one, up to ten for a large
// one on a machine with the cores for them.
Threads threadsFor(const preserves::schemas::Schema& scm);
// The module's Nim source text.
std::string renderModule(const preserves::schemas::Schema& scm);
std::string renderModule(const preserves::schemas::Schema& scm, const Threads& threads);
// Makes the module and writes it to `path` as it goes; the file is put in
// place only once complete, and any failure of the module comes before one
// of the file (see ModuleFile). What made it is freed then, or, where
// LEFTOVERS is given, put there instead: for a caller that leaves it for the
// process's end to take back with the rest of its memory (a large module's
// tables took the first thread up to a millisecond to free, after the
// module was complete).
void generateNimFile(const preserves::schemas::Schema& scm, const std::string& path,
                     std::shared_ptr<void>* leftovers = nullptr);
void generateNimFile(const preserves::schemas::Schema& scm, const std::string& path,
                     const Threads& threads, std::shared_ptr<void>* leftovers = nullptr);

// ---- driver ----

// What the command line asks for: the schema paths made absolute, or the
// first option's name, which ends the run before any file is read.
struct CommandLine {
  std::vector<std::string> inputs;
  std::optional<std::string> option;
};
// Classifies the arguments in order and stops at the first option. OSError
// when the current directory cannot be determined.
CommandLine readCommandLine(const std::vector<std::string>& args);
// The option name of an argument, or nothing for a plain argument.
std::optional<std::string> optionName(std::string_view arg);
// The module file name for a schema path: its last component without the
// last extension, followed by ".nim".
std::string outputPathFor(std::string_view schemaPath);

// The program's body: returns the exit status for an option or a complete
// run; raises the first failure of a file, or IOError when a module's name
// cannot be written to `out` (main reports it). Plain C streams: the C++
// ones would set up their locales at every start, a tenth of a small run.
int runDriver(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tarnwick
