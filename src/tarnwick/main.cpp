// The only place that catches: a failure ends the run with its message and
// kind on standard error and exit status 1.
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "tarnwick/tarnwick.h"

namespace {

int fail(const std::string& message, const char* kind) {
  std::cout.flush();
  std::cerr << "Error: unhandled exception: " << message << " [" << kind << "]\n" << std::flush;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tarnwick::runDriver(args, std::cout, std::cerr);
  } catch (const errors::Error& e) {
    return fail(e.message(), e.kind());
  } catch (const std::bad_alloc&) {
    return fail("out of memory", "OutOfMemDefect");
  } catch (const std::exception& e) {
    return fail(e.what(), "Exception");
  }
}
