// The command line, then the inputs one by one: read, parse, generate,
// print the module's file name.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>

#include "errors/errors.h"
#include "preserves/schemas/fast.h"
#include "preserves/schemas/paths.h"
#include "tarnwick/files.h"
#include "tarnwick/heap_ahead.h"
#include "tarnwick/tarnwick.h"
#include "threads/threads.h"

namespace tarnwick {

std::optional<std::string> optionName(std::string_view arg) {
  // Leading blanks count for telling options apart only; a plain argument
  // keeps them in its path.
  size_t start = arg.find_first_not_of(" \t");
  std::string_view rest = start == std::string_view::npos ? std::string_view{} : arg.substr(start);
  if (rest.starts_with("--")) {
    std::string_view name = rest.substr(2);
    return std::string(name.substr(0, name.find_first_of(":= \t")));
  }
  if (rest.starts_with("-")) return std::string(rest.substr(1, 1));
  return std::nullopt;
}

CommandLine readCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (const std::string& arg : args) {
    if (auto name = optionName(arg)) {
      cl.option = std::move(name);
      return cl;
    }
    // Asked anew for every plain argument, absolute ones too, so a run in a
    // directory that is gone fails here, before any file is read.
    std::string cwd = currentDir();
    cl.inputs.push_back(preserves::schemas::isAbsolutePath(arg)
                            ? arg
                            : preserves::schemas::absolutePath(arg, cwd));
  }
  return cl;
}

std::string outputPathFor(std::string_view schemaPath) {
  return preserves::schemas::splitPath(schemaPath).name + ".nim";
}

namespace {

// The last file's schema and what made its module, left for the process's
// end to take back: freeing millions of nodes one by one would only delay
// the exit. The slot holds one file's at a time, and being reachable from
// here it is no leak.
void keepUntilExit(preserves::schemas::Schema scm, std::shared_ptr<void> module) {
  struct Kept {
    preserves::schemas::Schema scm;
    std::shared_ptr<void> module;
  };
  static auto* const kept = new Kept();
  *kept = Kept{std::move(scm), std::move(module)};
}

// A large schema's run takes a dozen threads at once from its reading on,
// and making each cost the first thread 40 to 130 microseconds: they are
// made while its text is read, as many as there are cores, up to this.
constexpr size_t kMostThreadsPrepared = 16;

// The size of the schema file at PATH, 0 where it is no regular file (its
// reading says why), after making the threads that reading it takes.
size_t prepareThreadsFor(const std::string& path) {
  struct stat st;
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (preserves::schemas::readingThreads(size_t(st.st_size)) > 1) {
    threads::prepare(std::min<size_t>(preserves::schemas::usableCores(), kMostThreadsPrepared));
  }
  return size_t(st.st_size);
}

// The text of the schema file at PATH, of about SIZE bytes; a large one
// from the heap (see BlocksFromHeap). The threads being made meanwhile
// (prepareThreadsFor) take only small blocks, which the allocator gives
// alike under either threshold.
std::string readSchemaText(const std::string& path, size_t size) {
  if (size < kMapHeapAheadFrom) return preserves::schemas::readWholeFile(path);
  BlocksFromHeap fromHeap;
  return preserves::schemas::readWholeFile(path);
}

}  // namespace

int runDriver(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  CommandLine cl = readCommandLine(args);
  if (cl.option) {
    const std::string line = "unhandled option " + *cl.option + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
    return 1;
  }
  for (size_t i = 0; i < cl.inputs.size(); ++i) {
    const std::string& path = cl.inputs[i];
    preserves::schemas::Schema scm;
    {
      const size_t size = prepareThreadsFor(path);
      // The text is done with once read: the module is made from the tree.
      std::string text = readSchemaText(path, size);
      if (text.size() >= kMapHeapAheadFrom) mapHeapAhead();
      scm = preserves::schemas::parsePreservesSchema(text, path);
    }
    std::string outputPath = outputPathFor(path);
    const bool last = i + 1 == cl.inputs.size();
    std::shared_ptr<void> leftovers;
    generateNimFile(scm, outputPath, last ? &leftovers : nullptr);
    if (last) keepUntilExit(std::move(scm), std::move(leftovers));
    // A build script reads these names; one it cannot get is a failure.
    outputPath += '\n';
    if (std::fwrite(outputPath.data(), 1, outputPath.size(), out) != outputPath.size() || std::fflush(out) != 0) {
      throw errors::IOError("cannot write to standard output");
    }
  }
  return 0;
}

}  // namespace tarnwick
