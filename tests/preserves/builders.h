// Short builders for test values.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "preserves/preserves.h"

namespace preserves::testing {

inline Preserve b(bool x) { return Preserve::boolean(x); }
inline Preserve f32(float x) { return Preserve::float32(x); }
inline Preserve f64(double x) { return Preserve::float64(x); }
inline Preserve i(int64_t x) { return Preserve::integer(x); }
// The result is a big integer even when the number would fit in 64 bits, so big("5") and i(5)
// differ in kind and are not equal.
inline Preserve big(const char* decimal) { return Preserve::bigInteger(BigInt(decimal)); }
inline Preserve str(std::string x) { return Preserve::string(std::move(x)); }
inline Preserve bytes(std::string x) { return Preserve::byteString(std::move(x)); }
inline Preserve sym(std::string x) { return Preserve::symbolValue(std::move(x)); }
inline Preserve seq(std::initializer_list<Preserve> xs = {}) { return Preserve::sequence(xs); }

// The label is stored after the fields: rec(sym("a"), {i(1), i(2)}) holds 1, 2, a and prints as <a
// 1 2>.
inline Preserve rec(Preserve label, std::initializer_list<Preserve> fields = {}) {
  std::vector<Preserve> elements(fields);
  elements.push_back(std::move(label));
  return Preserve::record(std::move(elements));
}

// Elements go in one at a time through incl, which sorts them and drops equal ones, so the listed
// order need not be sorted.
inline Preserve setOf(std::initializer_list<Preserve> xs = {}) {
  Preserve s = Preserve::emptySet();
  for (const Preserve& x : xs) incl(s, x);
  return s;
}

// Pairs go in through dictPut, so when a key repeats, the later value wins.
inline Preserve dictOf(std::initializer_list<std::pair<Preserve, Preserve>> pairs = {}) {
  Preserve d = Preserve::emptyDictionary();
  for (const auto& [k, v] : pairs) dictPut(d, k, v);
  return d;
}

inline Preserve emb(Preserve x) {
  x.embedded = true;
  return x;
}

}  // namespace preserves::testing
