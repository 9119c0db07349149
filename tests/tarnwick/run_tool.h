// Runs the real `tarnwick` executable in a directory and collects what it
// prints, for the tests that pin the program's behaviour from outside.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace runtool {

struct Result {
  int status = -1;  // -1 when ended by a signal
  int signal = 0;    // the signal that ended it, if one did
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

// How the program is started, for the tests that put it in a hard place.
struct Options {
  // Deletes the directory after entering it, so the program runs in a
  // directory that no longer exists.
  bool removeCwd = false;
  enum class Stdout { captured, devFull, closed, brokenPipe } output = Stdout::captured;
  bool ignoreSigpipe = false;
  // Bytes a file may grow to (RLIMIT_FSIZE), with SIGXFSZ ignored so that a
  // write beyond it fails instead of killing the program; 0 for no limit.
  rlim_t fileSizeLimit = 0;
  mode_t umask = 022;
};

// The program always runs without root's right to ignore permissions, so a
// read-only directory is read-only for it even when the tests run as root.
inline Result run(const std::string& exe, const std::filesystem::path& cwd,
                  const std::vector<std::string>& args, const Options& opt = {}) {
  char outName[] = "/tmp/tarnwick_out_XXXXXX";
  char errName[] = "/tmp/tarnwick_err_XXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  int pipeFds[2] = {-1, -1};
  if (opt.output == Options::Stdout::brokenPipe && pipe(pipeFds) == 0) close(pipeFds[0]);
  Result r;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (opt.removeCwd && rmdir(cwd.c_str()) != 0) _exit(126);
    if (geteuid() == 0 && prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0) _exit(126);
    switch (opt.output) {
      case Options::Stdout::captured: dup2(outFd, 1); break;
      case Options::Stdout::devFull: {
        int fd = open("/dev/full", O_WRONLY);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
        close(fd);
        break;
      }
      case Options::Stdout::closed: close(1); break;
      case Options::Stdout::brokenPipe:
        if (dup2(pipeFds[1], 1) < 0) _exit(126);
        close(pipeFds[1]);
        break;
    }
    dup2(errFd, 2);
    close(outFd);
    close(errFd);
    signal(SIGPIPE, opt.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    if (opt.fileSizeLimit != 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim = {opt.fileSizeLimit, opt.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
    }
    ::umask(opt.umask);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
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
