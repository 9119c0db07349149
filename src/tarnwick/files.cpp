#include "tarnwick/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if __has_include(<linux/io_uring.h>) && defined(SYS_io_uring_setup) && defined(SYS_io_uring_register)
#include <linux/io_uring.h>
#define TARNWICK_IO_URING 1
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "errors/errors.h"
#include "threads/threads.h"

namespace tarnwick {

namespace {

// Text is gathered into pieces of this size before it is written: few
// system calls, and little of the module in memory at once.
constexpr size_t kPieceSize = size_t(1) << 18;
constexpr size_t kSmallText = size_t(16) << 10;

// How much text a file that replaces another gets before it is pushed
// towards the disk (see Spool::pushOut). What is not pushed yet the rename
// writes out itself, while the run waits: with 4 MB that took the rename
// over a 30 MB module 2 ms longer than with 2 MB; 1 MB was no faster.
constexpr size_t kPushEvery = size_t(2) << 20;

// From what size the cached pages of a file to be replaced are let go
// beforehand (see forgetOld): below it a thread costs more than it saves.
constexpr uint64_t kForgetFrom = uint64_t(4) << 20;
// How much of the new text is written before that starts. Letting the pages
// go holds the kernel's page lists for milliseconds, and reading and walking
// the schema, which fault in pages of their own all the while, waited for
// them: the walk took 1 to 3 ms longer.
constexpr uint64_t kForgetAfter = uint64_t(1) << 20;

// The permissions open(2) with 0666 would give; mkstemp makes 0600. A
// module file is opened while no other thread runs, so reading the mask by
// setting it back is safe.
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

// An io_uring instance holding the file FD, which it takes, or -1 with FD
// left as it was where none can be had. Nothing is ever asked of it: when
// it is closed, the kernel lets its files go later on a thread of its own
// rather than in the close (see ModuleFile::State::forgetOld).
int holdInRing(int fd) {
#ifdef TARNWICK_IO_URING
  io_uring_params params{};
  const int ring = int(::syscall(SYS_io_uring_setup, 1, &params));
  if (ring < 0) return -1;
  if (::syscall(SYS_io_uring_register, ring, IORING_REGISTER_FILES, &fd, 1) != 0) {
    ::close(ring);
    return -1;
  }
  ::close(fd);
  return ring;
#else
  (void)fd;
  return -1;
#endif
}

// A file without a name in DIR, gone with its descriptor; -1 when none can
// be made.
int unnamedFileIn(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string tmp = dir + "/.tarnwick-aside-XXXXXX";
  fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::unlink(tmp.c_str());
  return fd;
}

// Text on its way to a file through a buffer, or held whole in memory when
// there is no file for it.
struct Spool {
  int fd = -1;
  std::string held;
  // Where an unnamed file for the text is made once it outgrows a piece,
  // if anywhere: most modules' text held aside never does, and making the
  // file costs a small run about a twentieth of its time.
  std::string fileDir;
  // Set on a file that is to replace another: renaming it over the other
  // makes the file system write out all of it first, before the rename
  // returns, unless it is written out as it goes. Asking for that as the
  // text is written spreads the cost over whoever writes it, and keeps the
  // file system's guarantee that the replacement's text is on disk before
  // the rename is.
  bool pushOut = false;
  uint64_t written = 0;
  uint64_t pushed = 0;

  void wrote(size_t n) {
    written += n;
    if (!pushOut || written - pushed < kPushEvery) return;
    // Only a request: whatever it meets, the text is still written.
    (void)::sync_file_range(fd, off_t(pushed), off_t(written - pushed), SYNC_FILE_RANGE_WRITE);
    pushed = written;
  }
  bool writeOut(std::string_view text) {
    if (!writeAll(fd, text)) return false;
    wrote(text.size());
    return true;
  }

  bool put(std::string_view text) {
    if (fd < 0 && !fileDir.empty() && held.size() + text.size() >= kPieceSize) {
      // Without one, the text stays in memory.
      fd = unnamedFileIn(fileDir);
      fileDir.clear();
    }
    // A piece's room is made once the text outgrows a few pages: a small
    // module's whole text takes less, and a room of a piece was a mapping
    // of its own.
    if (fd >= 0 && held.capacity() < kPieceSize && held.size() + text.size() > kSmallText) held.reserve(kPieceSize);
    if (fd < 0 || held.size() + text.size() < kPieceSize) {
      held += text;
      return true;
    }
    if (!flush()) return false;
    if (text.size() >= kPieceSize) return writeOut(text);
    held += text;
    return true;
  }
  bool flush() {
    if (fd < 0 || held.empty()) return true;
    bool ok = writeOut(held);
    held.clear();
    return ok;
  }
  // Puts OTHER's whole text at this one's end.
  bool take(Spool& other) {
    if (other.fd < 0) {
      bool ok = put(other.held);
      std::string().swap(other.held);
      return ok;
    }
    if (!other.flush()) return false;
    if (fd < 0) {
      // Only when this one has no file either; never the case for the module.
      return false;
    }
    return flush() && copyFrom(other.fd);
  }
  // Appends the whole of file FROM: in the kernel where it can, else
  // through a buffer; a piece at a time, each pushed out as the rest are.
  bool copyFrom(int from) {
    off_t in = 0;
    while (true) {
      ssize_t n = ::copy_file_range(from, &in, fd, nullptr, kPushEvery, 0);
      if (n > 0) {
        wrote(size_t(n));
        continue;
      }
      if (n == 0) return true;
      if (errno == EINTR) continue;
      // A device, a pipe or an older kernel: copied by hand below.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
          errno == EBADF) {
        break;
      }
      return false;
    }
    std::vector<char> buf(kPieceSize);
    while (true) {
      ssize_t n = ::pread(from, buf.data(), buf.size(), in);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!writeOut(std::string_view(buf.data(), size_t(n)))) return false;
      in += n;
    }
  }
  bool close() {
    if (fd < 0) return true;
    int rc = ::close(fd);
    fd = -1;
    return rc == 0;
  }
  ~Spool() { close(); }
};

}  // namespace

struct ModuleFile::State {
  std::string path;
  std::string target;
  std::string tmp;  // the named temporary file, removed unless renamed
  bool inPlace = false;
  bool asideTaken = false;
  bool committed = false;
  std::string failure;  // the first failure's message
  Spool text;
  Spool aside;
  // Lets the cached pages of the file to be replaced go while the module
  // is made (see forgetOld).
  threads::Thread forgetting;
  // What holds the file to be replaced once forgetting is joined, if
  // anything (see forgetOld).
  int oldHeld = -1;
  // The commit, where it was started on a thread of its own, and its failure.
  threads::Thread committing;
  std::exception_ptr commitFailure;
  bool forgetLater = false;  // once kForgetAfter bytes of text are in

  void fail(std::string message) {
    if (failure.empty()) failure = std::move(message);
  }
  bool failed() const { return !failure.empty(); }
  void cannotOpen() { fail("cannot open: " + path); }
  void cannotWrite() { fail("cannot write string to file"); }
  void open();
  void forgetOld();
  void takeAside();
  void commit();
  ~State() {
    if (forgetting.joinable()) forgetting.join();
    if (oldHeld >= 0) ::close(oldHeld);
  }
};

// Renaming over a file makes the file system drop every page of it that it
// holds, which for a large module takes milliseconds at the end of the run.
// The old file is only opened to read for this and never changed: the pages
// it has on disk already are let go on a thread of its own while the module
// is made, once its text is on its way, and the rest with the rename as
// before.
//
// Then the file's blocks: a file system mounted to discard freed blocks
// (as here) discards them as the rename frees them, and waits for the
// device, 3 ms or more for a 30 MB module. So the old file is held open,
// by an io_uring instance, past the rename, which then frees nothing; the
// instance is closed after it, and the kernel lets the file go on a thread
// of its own. Where there is none, the rename frees the blocks as before.
void ModuleFile::State::forgetOld() {
  try {
    forgetting = threads::Thread([this] {
      int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) return;
      (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      oldHeld = holdInRing(fd);
      if (oldHeld < 0) ::close(fd);
    });
  } catch (const std::system_error&) {
    // Then the rename lets them go.
  }
}

void ModuleFile::State::takeAside() {
  if (asideTaken) return;
  asideTaken = true;
  if (!failed() && !text.take(aside)) cannotWrite();
  aside.close();
}

void ModuleFile::State::open() {
  // open() would stop at a NUL and write another file than the one named.
  if (path.find('\0') != std::string::npos) return cannotOpen();
  struct stat st;
  bool exists = ::stat(path.c_str(), &st) == 0;
  const bool large = exists && uint64_t(st.st_size) >= kForgetFrom;
  if (exists && S_ISDIR(st.st_mode)) return cannotOpen();
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written to, not replaced: there is no old
    // content to keep, and a file in its place would hide it. The text
    // waits in an unnamed file (or in memory) until it is complete.
    inPlace = true;
    const char* dir = std::getenv("TMPDIR");
    const std::string tmpDir = dir && *dir ? dir : "/tmp";
    text.fd = unnamedFileIn(tmpDir);
    if (text.fd >= 0) aside.fileDir = tmpDir;
    return;
  }
  // Through a symbolic link, the file it leads to is the one replaced.
  target = path;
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
  std::string name = target.substr(0, base) + "." + target.substr(base, 200) + ".tarnwick-tmp-XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return cannotOpen();
  tmp = std::move(name);
  text.fd = fd;
  text.pushOut = exists;
  forgetLater = large;
  if (::fchmod(fd, plainCreateMode()) != 0) return cannotOpen();
  // The stretch held aside goes to the same file system, so that taking it
  // in is a copy within it; without a file it stays in memory.
  aside.fileDir = base == 0 ? "." : target.substr(0, base);
}

void ModuleFile::State::commit() {
  takeAside();
  if (!failed() && !text.flush()) cannotWrite();
  if (inPlace) {
    if (!failed()) {
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0) {
        cannotOpen();
      } else {
        Spool device;
        device.fd = fd;
        bool written = text.fd >= 0 ? device.copyFrom(text.fd) : device.writeOut(text.held);
        device.fd = -1;
        if (::close(fd) != 0) written = false;
        if (!written) cannotWrite();
      }
    }
  } else if (text.fd >= 0) {
    // A failing close can mean the text never reached the file.
    if (!text.close() && !failed()) cannotWrite();
  }
  if (failed()) throw errors::IOError(failure);
  if (!inPlace) {
    if (forgetting.joinable()) forgetting.join();
    if (::rename(tmp.c_str(), target.c_str()) != 0) throw errors::IOError("cannot open: " + path);
    tmp.clear();
    if (oldHeld >= 0) {
      ::close(oldHeld);
      oldHeld = -1;
    }
  }
}

ModuleFile::ModuleFile(const std::string& path) : state_(std::make_unique<State>()) {
  state_->path = path;
  state_->open();
}

ModuleFile::~ModuleFile() {
  // A commit under way finishes before the text and the temporary file go.
  if (state_->committing.joinable()) state_->committing.join();
  state_->text.close();
  if (!state_->tmp.empty()) ::unlink(state_->tmp.c_str());
}

void ModuleFile::append(std::string_view text) {
  State& s = *state_;
  if (!s.failed() && !s.text.put(text)) s.cannotWrite();
  if (s.forgetLater && s.text.written + s.text.held.size() >= kForgetAfter) {
    s.forgetLater = false;
    s.forgetOld();
  }
}

void ModuleFile::appendAside(std::string_view text) {
  if (!state_->failed() && !state_->aside.put(text)) state_->cannotWrite();
}

void ModuleFile::takeAside() { state_->takeAside(); }

void ModuleFile::complete() {
  State& s = *state_;
  if (s.committed) return;
  s.committed = true;
  try {
    s.committing = threads::Thread([&s] {
      try {
        s.commit();
      } catch (...) {
        s.commitFailure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    s.committed = false;  // then commit does it
  }
}

void ModuleFile::commit() {
  State& s = *state_;
  if (s.committing.joinable()) {
    s.committing.join();
    if (s.commitFailure) std::rethrow_exception(std::exchange(s.commitFailure, nullptr));
    return;
  }
  if (s.committed) return;
  s.committed = true;
  s.commit();
}

void StringModuleText::takeAside() {
  text_ += aside_;
  std::string().swap(aside_);
}

std::string currentDir() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) throw errors::OSError(std::strerror(errno));
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

}  // namespace tarnwick
