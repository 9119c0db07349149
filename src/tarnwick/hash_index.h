// The generator's own hash index: an open-addressed table of hash halves
// and entry numbers over entries the caller keeps, so a look-up hashes the
// key once and compares only entries whose half matches. Also the hash and
// equality of names under Nim's rule, computed without making the key.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/nim/text_hash.h"

namespace tarnwick {

class HashIndex {
 public:
  static constexpr uint32_t none = UINT32_MAX;

  void reserve(size_t entries) {
    size_t want = 16;
    while (want < entries * 2) want *= 2;
    if (want > slots_.size()) rehash(want);
  }
  size_t size() const { return count_; }

  // The entry whose key has hash `h` and for which `matches(entry)` holds,
  // or `none`.
  template <typename Match>
  uint32_t find(uint64_t h, Match&& matches) const {
    if (slots_.empty()) return none;
    const size_t mask = slots_.size() - 1;
    const uint32_t t = tag(h);
    for (size_t slot = t & mask;; slot = (slot + 1) & mask) {
      const Slot& s = slots_[slot];
      if (s.entry == none) return none;
      if (s.tag == t && matches(s.entry)) return s.entry;
    }
  }
  // Asks for the slot where a probe for `h` starts.
  void prefetch(uint64_t h) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[tag(h) & (slots_.size() - 1)]);
  }
  // Records `entry` under `h` unless a matching entry is there: returns the
  // entry held and whether `entry` went in.
  template <typename Match>
  std::pair<uint32_t, bool> insert(uint64_t h, uint32_t entry, Match&& matches) {
    if ((count_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const size_t mask = slots_.size() - 1;
    const uint32_t t = tag(h);
    size_t slot = t & mask;
    for (;; slot = (slot + 1) & mask) {
      const Slot& s = slots_[slot];
      if (s.entry == none) break;
      if (s.tag == t && matches(s.entry)) return {s.entry, false};
    }
    slots_[slot] = Slot{t, entry};
    ++count_;
    return {entry, true};
  }

 private:
  // Half the hash, which also gives the slot where a probe starts: a
  // slot is a word, and the index grows from its slots alone. Keys whose
  // halves agree are told apart by `matches`.
  struct Slot {
    uint32_t tag = 0;
    uint32_t entry = none;
  };
  static uint32_t tag(uint64_t h) { return uint32_t(h >> 32); }
  void rehash(size_t size) {
    std::vector<Slot> bigger(size);
    const size_t mask = size - 1;
    for (const Slot& s : slots_) {
      if (s.entry == none) continue;
      size_t slot = s.tag & mask;
      while (bigger[slot].entry != none) slot = (slot + 1) & mask;
      bigger[slot] = s;
    }
    slots_.swap(bigger);
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// The bytes of a name's Nim key (see nimIdentKey), one at a time.
class NimKeyReader {
 public:
  explicit NimKeyReader(std::string_view name) : s_(name) {}
  // The next byte of the key, or -1 at its end.
  int next() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (i_++ > 0) {
        if (c == '_') continue;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      }
      return static_cast<unsigned char>(c);
    }
    return -1;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

// A hash of nimIdentKey(name), without making the key.
inline uint64_t nimKeyHash(std::string_view name) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  uint64_t w = 0;
  int filled = 0;
  NimKeyReader r(name);
  for (int c; (c = r.next()) >= 0;) {
    w |= uint64_t(c) << (8 * filled);
    if (++filled == 8) {
      h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
      h ^= h >> 29;
      w = 0;
      filled = 0;
    }
  }
  return mixHash(h ^ w ^ (uint64_t(filled) << 61));
}

// nimIdentKey(a) == nimIdentKey(b), without making either key.
inline bool nimKeysEqual(std::string_view a, std::string_view b) {
  NimKeyReader ra(a), rb(b);
  for (;;) {
    int ca = ra.next();
    if (ca != rb.next()) return false;
    if (ca < 0) return true;
  }
}

}  // namespace tarnwick
