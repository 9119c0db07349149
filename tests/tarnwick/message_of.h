// The message of the failure of kind E that F raises, or "<no exception>":
// tests compare failures by their whole text.
#pragma once

#include <string>

template <typename E, typename F>
std::string messageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.message();
  }
  return "<no exception>";
}
