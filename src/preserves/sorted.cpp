// Sorted insertion into sets and dictionaries. The walk is linear on purpose:
// the order is no strict weak order (NaN, integers against big integers), so
// a binary search or a sorted container could land on another position than
// the first entry the new one sorts before.
#include <utility>

#include "preserves/preserves.h"

namespace preserves {

namespace {

// Element is `const Preserve&` or `Preserve&&`, copied or moved in.
template <typename Element>
void inclInto(Preserve& set, Element&& element) {
  std::vector<Preserve>& elements = set.asSet();
  for (auto it = elements.begin(); it != elements.end(); ++it) {
    if (element < *it) {
      elements.insert(it, std::forward<Element>(element));
      return;
    }
    if (element == *it) return;
  }
  elements.push_back(std::forward<Element>(element));
}

template <typename Key, typename Value>
void putInto(Preserve& dict, Key&& key, Value&& value) {
  std::vector<DictEntry>& pairs = dict.asDict();
  for (auto it = pairs.begin(); it != pairs.end(); ++it) {
    if (key < it->first) {
      pairs.insert(it, DictEntry(std::forward<Key>(key), std::forward<Value>(value)));
      return;
    }
    if (key == it->first) {
      // The stored key stays: only the value is replaced.
      it->second = std::forward<Value>(value);
      return;
    }
  }
  pairs.emplace_back(std::forward<Key>(key), std::forward<Value>(value));
}

}  // namespace

void incl(Preserve& set, const Preserve& element) { inclInto(set, element); }

void incl(Preserve& set, Preserve&& element) { inclInto(set, std::move(element)); }

void dictPut(Preserve& dict, const Preserve& key, const Preserve& value) {
  putInto(dict, key, value);
}

void dictPut(Preserve& dict, Preserve&& key, Preserve&& value) {
  putInto(dict, std::move(key), std::move(value));
}

}  // namespace preserves
