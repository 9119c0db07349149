/*
 * Has the Nim compiler print syntax trees so that tests can compare its text with renderTree.
 * nimRender writes the trees as dump files into a temporary directory, starts one `nim check` per
 * batch from a single shell script, waits for them and reads the printed trees back from the
 * output files. The batches are cut and collected in the same order, so result i belongs to
 * trees[i]. The directory is removed when nimRender returns or an exception unwinds it.
 */
#include "nim_check.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tarnwick::nimcheck {

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Single quotes stop the shell from expanding anything inside; a quote in the text closes the
// string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Splits the checker's output into the texts after each "TREE <count>" line.
std::vector<std::string> readTrees(const std::string& out) {
  std::vector<std::string> result;
  size_t pos = 0;
  while (pos < out.size()) {
    if (out.compare(pos, 5, "TREE ") != 0) throw std::runtime_error("unexpected checker output");
    size_t eol = out.find('\n', pos);
    if (eol == std::string::npos) throw std::runtime_error("truncated checker output");
    // The byte count decides where a text ends, so it may hold line feeds or even "TREE ". For
    // "TREE 5\nhello\n" eol is 6, the text covers offsets 7 to 11, and pos moves to 13, past the
    // closing line feed.
    size_t count = std::stoul(out.substr(pos + 5, eol - pos - 5));
    if (eol + 1 + count + 1 > out.size()) throw std::runtime_error("truncated checker output");
    result.push_back(out.substr(eol + 1, count));
    pos = eol + 1 + count + 1;
  }
  return result;
}

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "tarnwick-nimcheck-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary directory");
    path = tmpl;
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

bool nimAvailable() { return std::system(NIM_EXE " --version >/dev/null 2>&1") == 0; }

std::vector<std::string> nimRender(const std::vector<PNode>& trees, size_t processes) {
  if (trees.empty()) return {};
  TempDir dir;
  std::string header;
  for (size_t k = 0; k < nodeKindCount; ++k) {
    header += kindName(TNodeKind(k));
    header += k + 1 < nodeKindCount ? ' ' : '\n';
  }
  // The macro runs in the compiler's virtual machine, one batch per process;
  // the batches run side by side.
  if (processes == 0) processes = 1;
  // With no more batches than trees, no batch is empty.
  if (processes > trees.size()) processes = trees.size();
  std::string script;
  for (size_t p = 0; p < processes; ++p) {
    std::string name = std::to_string(p);
    {
      // The inner block closes the stream, so the dump is flushed before the script runs.
      std::ofstream f(dir.path / (name + ".dump"), std::ios::binary);
      f << header;
      // Neighbouring batches share a bound, so no tree is lost or doubled: 10 trees in 3 processes
      // give 0-2, 3-5 and 6-9.
      for (size_t i = trees.size() * p / processes; i < trees.size() * (p + 1) / processes; ++i) {
        f << dumpTree(trees[i]);
      }
    }
    fs::path base = dir.path / name;
    // Each batch runs in a background subshell with its own cache directory and stores its exit
    // status in a file, because a plain `wait` returns 0 whatever the jobs returned.
    script += "( " NIM_EXE " check --hints:off --colors:off --maxLoopIterationsVM:2000000000 --nimcache:" +
              quoted((dir.path / ("cache" + name)).string()) + " " +
              quoted("-d:dumpFile=" + base.string() + ".dump") + " " +
              quoted(TARNWICK_RENDER_CHECK_NIM) + " >" + quoted(base.string() + ".out") + " 2>" +
              quoted(base.string() + ".err") + "; echo $? >" + quoted(base.string() + ".status") +
              " ) &\n";
  }
  script += "wait\n";
  if (std::system(script.c_str()) != 0) throw std::runtime_error("cannot run the Nim compiler");
  std::vector<std::string> result;
  for (size_t p = 0; p < processes; ++p) {
    fs::path base = dir.path / std::to_string(p);
    std::string status = readFile(base.string() + ".status");
    // `echo` ends the status with a line feed. A status file that was never written reads as an
    // empty string and fails here too.
    if (status != "0\n") {
      throw std::runtime_error("nim check failed (status " + status + "):\n" +
                               readFile(base.string() + ".err").substr(0, 4000));
    }
    for (std::string& t : readTrees(readFile(base.string() + ".out"))) result.push_back(std::move(t));
  }
  if (result.size() != trees.size()) throw std::runtime_error("the checker printed too few trees");
  return result;
}

std::string forRepr(const PNode& tree) {
  RenderOptions options;
  options.shortestFloats = true;
  options.crAsBackslashR = true;
  return renderTree(tree, options);
}

}  // namespace tarnwick::nimcheck
