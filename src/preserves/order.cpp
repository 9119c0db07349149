// Equality and order. Both come from one walk that tells, for x against y,
// whether x < y, x == y, or neither: neither is a real outcome here (NaN,
// 0.0 against an incomparable float, an integer against a big integer of the
// same number), so this is no three-way comparison in the usual sense.
#include <algorithm>
#include <string>
#include <vector>

#include "preserves/preserves.h"

namespace preserves {

namespace {

enum class Relation { less, equal, other };

Relation relate(const Preserve& x, const Preserve& y);

template <typename T>
Relation relateScalars(const T& x, const T& y) {
  if (x < y) return Relation::less;
  if (x == y) return Relation::equal;
  return Relation::other;
}

Relation relateBytes(const std::string& x, const std::string& y) {
  // std::string compares through char_traits<char>, whose order is that of
  // unsigned char, as the byte order wants.
  int c = x.compare(y);
  if (c < 0) return Relation::less;
  if (c == 0) return Relation::equal;
  return Relation::other;
}

// The length decides once every common position was equal: fewer sorts
// first, the same length is equality.
Relation relateLengths(size_t x, size_t y) {
  if (x < y) return Relation::less;
  if (x == y) return Relation::equal;
  return Relation::other;
}

Relation relateElements(const std::vector<Preserve>& x, const std::vector<Preserve>& y) {
  size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    Relation r = relate(x[i], y[i]);
    if (r != Relation::equal) return r;
  }
  return relateLengths(x.size(), y.size());
}

// The label (the last element) first, then the fields.
Relation relateRecords(const std::vector<Preserve>& x, const std::vector<Preserve>& y) {
  if (x.empty() || y.empty()) return relateLengths(x.size(), y.size());
  Relation r = relate(x.back(), y.back());
  if (r != Relation::equal) return r;
  size_t n = std::min(x.size(), y.size()) - 1;
  for (size_t i = 0; i < n; ++i) {
    r = relate(x[i], y[i]);
    if (r != Relation::equal) return r;
  }
  return relateLengths(x.size(), y.size());
}

Relation relateDicts(const std::vector<DictEntry>& x, const std::vector<DictEntry>& y) {
  size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    Relation r = relate(x[i].first, y[i].first);
    if (r != Relation::equal) return r;
    r = relate(x[i].second, y[i].second);
    if (r != Relation::equal) return r;
  }
  return relateLengths(x.size(), y.size());
}

Relation relate(const Preserve& x, const Preserve& y) {
  if (x.embedded != y.embedded) return y.embedded ? Relation::less : Relation::other;
  if (x.kind() != y.kind()) {
    // Integers of the two widths interleave by number but are never equal.
    if (x.kind() == pkSignedInteger && y.kind() == pkBigInteger) {
      return BigInt(static_cast<long>(x.asInt())) < y.asBigInt() ? Relation::less
                                                                 : Relation::other;
    }
    if (x.kind() == pkBigInteger && y.kind() == pkSignedInteger) {
      return x.asBigInt() < BigInt(static_cast<long>(y.asInt())) ? Relation::less
                                                                 : Relation::other;
    }
    return x.kind() < y.kind() ? Relation::less : Relation::other;
  }
  switch (x.kind()) {
    case pkBoolean: return relateScalars(x.asBool(), y.asBool());
    case pkFloat: return relateScalars(x.asFloat(), y.asFloat());
    case pkDouble: return relateScalars(x.asDouble(), y.asDouble());
    case pkSignedInteger: return relateScalars(x.asInt(), y.asInt());
    case pkBigInteger: return relateScalars(x.asBigInt(), y.asBigInt());
    case pkString: return relateBytes(x.asString(), y.asString());
    case pkByteString: return relateBytes(x.asBytes(), y.asBytes());
    case pkSymbol: return relateBytes(x.asSymbol(), y.asSymbol());
    case pkRecord: return relateRecords(x.asRecord(), y.asRecord());
    case pkSequence: return relateElements(x.asSequence(), y.asSequence());
    case pkSet: return relateElements(x.asSet(), y.asSet());
    case pkDictionary: return relateDicts(x.asDict(), y.asDict());
    case pkEmbedded: return Relation::equal;
  }
  return Relation::other;
}

}  // namespace

bool operator==(const Preserve& x, const Preserve& y) { return relate(x, y) == Relation::equal; }

bool operator<(const Preserve& x, const Preserve& y) { return relate(x, y) == Relation::less; }

}  // namespace preserves
