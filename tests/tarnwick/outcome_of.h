// The module's text as the given threads make it, or its failure as
// "failure KIND: MESSAGE": tests compare whole outcomes.
#pragma once

#include <string>

#include "errors/errors.h"
#include "tarnwick/tarnwick.h"

inline std::string outcomeOf(const preserves::schemas::Schema& scm, const tarnwick::Threads& threads) {
  try {
    return tarnwick::renderModule(scm, threads);
  } catch (const errors::Error& e) {
    return std::string("failure ") + e.kind() + ": " + e.message();
  }
}
