// The folder that the schema fuzzers resolve includes in: made once per
// process, filled with a few includable files, removed at exit.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace fuzzing {

inline std::string& scratchFolder() {
  static std::string folder;
  return folder;
}

// Makes the folder under /tmp, named after PREFIX, with FILES (relative
// names, a "sub/" folder allowed) and their texts.
inline void makeScratch(const char* prefix,
                        std::initializer_list<std::pair<const char*, const char*>> files) {
  std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) abort();
  scratchFolder() = tmpl;
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
  });
  mkdir((tmpl + "/sub").c_str(), 0700);
  for (const auto& [name, text] : files) {
    std::ofstream(tmpl + "/" + name, std::ios::binary) << text;
  }
}

// The schema file every input stands for: its includes resolve in the
// folder.
inline std::string mainSchemaPath() { return scratchFolder() + "/main.prs"; }

// Includes that leave the scratch folder could name anything on the
// machine: /dev/zero or a FIFO would be read forever. A relative path can
// only climb out through "../" (".." at its end names a directory) and a
// bare word cannot climb at all.
inline bool leavesScratch(std::string_view text) {
  if (text.find("include") == std::string_view::npos) return false;
  return text.find("\"/") != std::string_view::npos || text.find("../") != std::string_view::npos;
}

}  // namespace fuzzing
