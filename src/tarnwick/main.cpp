// The only place that catches: a failure ends the run with its message and
// kind on standard error and exit status 1.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "tarnwick/tarnwick.h"

namespace {

// Written in pieces, as out of memory nothing more may be had; the message
// may hold any byte.
int fail(const std::string& message, const char* kind) {
  std::fflush(stdout);
  std::fputs("Error: unhandled exception: ", stderr);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputs(" [", stderr);
  std::fputs(kind, stderr);
  std::fputs("]\n", stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tarnwick::runDriver(args, stdout, stderr);
  } catch (const errors::Error& e) {
    return fail(e.message(), e.kind());
  } catch (const std::bad_alloc&) {
    return fail("out of memory", "OutOfMemDefect");
  } catch (const std::exception& e) {
    return fail(e.what(), "Exception");
  }
}
