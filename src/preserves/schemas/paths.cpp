#include "preserves/schemas/paths.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "errors/errors.h"

namespace preserves::schemas {

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalizePath(std::string_view path) {
  const bool rooted = isAbsolutePath(path);
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  if (rooted) out.push_back('/');
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  if (out.empty()) out.push_back('.');
  return out;
}

std::string parentDir(std::string_view path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  path = path.substr(0, end);
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  while (slash > 0 && path[slash - 1] == '/') --slash;
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string joinPath(std::string_view dir, std::string_view tail) {
  std::string joined(dir);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += tail;
  return normalizePath(joined);
}

std::string absolutePath(std::string_view path, std::string_view cwd) {
  if (isAbsolutePath(path)) return std::string(path);
  std::string joined(cwd);
  joined += '/';
  joined += path;
  return normalizePath(joined);
}

SplitPath splitPath(std::string_view path) {
  SplitPath out;
  size_t slash = path.rfind('/');
  std::string_view last = path;
  if (slash != std::string_view::npos) {
    out.dir = slash == 0 ? "/" : std::string(path.substr(0, slash));
    last = path.substr(slash + 1);
  }
  size_t dot = std::string_view::npos;
  for (size_t i = last.size(); i-- > 1;) {
    if (last[i] == '.' && i + 1 < last.size() && last[i + 1] != '.') {
      dot = i;
      break;
    }
  }
  out.name = std::string(last.substr(0, dot));
  if (dot != std::string_view::npos) out.ext = std::string(last.substr(dot));
  return out;
}

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void cannotOpen(const std::string& path) {
  throw errors::IOError("cannot open: " + path);
}

}  // namespace

namespace {

// From this size on, a text's room has its pages mapped in one call before
// it is filled: on this kind of virtual machine each page's first touch
// costs about 1.5 microseconds, and a 3 MB text has 700 of them.
constexpr size_t kMapRoomFrom = size_t(1) << 20;

// Room for SIZE bytes in TEXT, zeroed, its pages mapped at once where it is
// large and the system can; as resize otherwise.
void makeRoom(std::string& text, size_t size) {
  if (size >= kMapRoomFrom && size > text.size()) {
    text.reserve(size);
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<uintptr_t>(text.data()) + text.size() + page - 1) / page * page;
    const auto to = (reinterpret_cast<uintptr_t>(text.data()) + size) / page * page;
    // Only advice: where it is refused, the pages come as they are touched.
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
  }
  text.resize(size);
}

}  // namespace

std::string readWholeFile(const std::string& path, FileIdentity* identity) {
  // open() would stop at a NUL and read another file than the one named.
  if (path.find('\0') != std::string::npos) cannotOpen(path);
  int raw;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) cannotOpen(path);
  Fd fd(raw);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) cannotOpen(path);
  if (identity != nullptr) *identity = FileIdentity{st.st_dev, st.st_ino};
  // Read straight into the text, in as few calls as the file allows; its
  // size is only a first guess, as it may change while it is read.
  std::string text;
  size_t size = 0;
  size_t room = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536;
  for (;;) {
    // A small file's room is its own size: more would be filled and paged
    // in for nothing.
    if (size == text.size()) makeRoom(text, size == 0 ? room : std::max(room, size + 65536));
    ssize_t n = ::read(fd.get(), text.data() + size, text.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw errors::IOError("cannot read: " + path);
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
    room = 2 * size;
  }
  text.resize(size);
  return text;
}

bool fileIdentity(const std::string& path, FileIdentity& identity) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  identity = FileIdentity{st.st_dev, st.st_ino};
  return true;
}

}  // namespace preserves::schemas
