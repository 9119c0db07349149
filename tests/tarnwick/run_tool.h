// Runs the real `tarnwick` executable in a directory and collects what it
// prints, for the tests that pin the program's behaviour from outside.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace runtool {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// `removeCwd` deletes the directory after entering it, so the program runs
// in a directory that no longer exists.
inline Result run(const std::string& exe, const std::filesystem::path& cwd,
                  const std::vector<std::string>& args, bool removeCwd = false) {
  char outName[] = "/tmp/tarnwick_out_XXXXXX";
  char errName[] = "/tmp/tarnwick_err_XXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  Result r;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (removeCwd && rmdir(cwd.c_str()) != 0) _exit(126);
    dup2(outFd, 1);
    dup2(errFd, 2);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  close(outFd);
  close(errFd);
  r.out = slurp(outName);
  r.err = slurp(errName);
  unlink(outName);
  unlink(errName);
  return r;
}

// A fresh directory under the system's temporary one, removed at the end.
class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    std::string tmpl = (std::filesystem::temp_directory_path() / ("tarnwick_" + tag + "_XXXXXX")).string();
    // Canonical, since the program sees the directory through getcwd.
    path_ = std::filesystem::canonical(mkdtemp(tmpl.data()));
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace runtool
