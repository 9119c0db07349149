#include "tarnwick/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "errors/errors.h"

namespace tarnwick {

namespace {

// The permissions open(2) with 0666 would give; mkstemp makes 0600. The
// program has one thread, so reading the mask by setting it back is safe.
mode_t plainCreateMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool writeAll(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

void writeInPlace(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw errors::IOError("cannot open: " + path);
  bool written = writeAll(fd, text);
  if (::close(fd) != 0) written = false;
  if (!written) throw errors::IOError("cannot write string to file");
}

// Removes the temporary file unless it has been renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

std::string currentDir() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) throw errors::OSError(std::strerror(errno));
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

void writeWholeFile(const std::string& path, std::string_view text) {
  // open() would stop at a NUL and write another file than the one named.
  if (path.find('\0') != std::string::npos) throw errors::IOError("cannot open: " + path);
  struct stat st;
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw errors::IOError("cannot open: " + path);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written to, not replaced: there is no old
    // content to keep, and a file in its place would hide it.
    writeInPlace(path, text);
    return;
  }
  // Through a symbolic link, the file it leads to is the one replaced.
  std::string target = path;
  if (exists && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      ::free(real);
    }
  }
  // The text goes to a file beside the target and replaces it only when
  // complete, so a failed or killed run leaves the old file as it was. A
  // leftover from a killed run says by its name what it is; the name is cut
  // so that it stays within the file system's limit wherever the target does.
  size_t slash = target.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string tmp = target.substr(0, base) + "." + target.substr(base, 200) + ".tarnwick-tmp-XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) throw errors::IOError("cannot open: " + path);
  TempFile guard(tmp);
  if (::fchmod(fd, plainCreateMode()) != 0) {
    ::close(fd);
    throw errors::IOError("cannot open: " + path);
  }
  bool written = writeAll(fd, text);
  // A failing close can mean the text never reached the file.
  if (::close(fd) != 0) written = false;
  if (!written) throw errors::IOError("cannot write string to file");
  if (::rename(tmp.c_str(), target.c_str()) != 0) throw errors::IOError("cannot open: " + path);
  guard.keep();
}

}  // namespace tarnwick
