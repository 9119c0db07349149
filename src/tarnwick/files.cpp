#include "tarnwick/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "errors/errors.h"

namespace tarnwick {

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
  int fd = path.find('\0') == std::string::npos
               ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
               : -1;
  if (fd < 0) throw errors::IOError("cannot open: " + path);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      throw errors::IOError("cannot write string to file");
    }
    done += size_t(n);
  }
  // A failing close can mean the text never reached the file; say so rather
  // than report success.
  if (::close(fd) != 0) throw errors::IOError("cannot write string to file");
}

}  // namespace tarnwick
