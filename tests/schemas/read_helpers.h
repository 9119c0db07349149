// Reading schema texts in tests: outcomes as comparable strings.
#pragma once

#include <string>

#include "describe.h"
#include "errors/errors.h"
#include "preserves/schemas/schemas.h"

namespace preserves::schemas::testing {

inline const char* kPath = "/d/main.prs";

// "refused" for a text that does not match, "KIND: MESSAGE" for any other
// failure, else the definitions as "NAME=DESCRIPTION;..." with the version
// and embedded type when they are not 1 and empty.
inline std::string outcome(const std::string& text, const std::string& path = kPath) {
  try {
    Schema s = parsePreservesSchema(text, path);
    std::string out;
    if (!s->embeddedType.empty()) out += "et=" + s->embeddedType + ";";
    for (const auto& [name, node] : s->definitions) out += name + "=" + describe(node) + ";";
    return out;
  } catch (const errors::ValueError& e) {
    if (e.message().rfind("failed to parse " + path + ":\n", 0) == 0) return "refused";
    return std::string(e.kind()) + ": " + e.message();
  } catch (const errors::Error& e) {
    return std::string(e.kind()) + ": " + e.message();
  }
}

// The outcome for X in "version 1 . X = PATTERN .": the description of X.
inline std::string readX(const std::string& pattern) {
  std::string out = outcome("version 1 . X = " + pattern + " .");
  if (out.rfind("X=", 0) == 0 && out.back() == ';') return out.substr(2, out.size() - 3);
  return out;
}

}  // namespace preserves::schemas::testing
