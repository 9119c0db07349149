// A hash of short texts for the generator's own tables: identifiers are a
// few bytes long, so they are read a word at a time and mixed once, rather
// than fed byte by byte to the standard library's general hash.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarnwick {

inline uint64_t mixHash(uint64_t h) {
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  return h;
}

inline uint64_t textHash(std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
  uint64_t h = 0x9E3779B97F4A7C15ull * (n + 1);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  uint64_t w = 0;
  for (size_t i = 0; i < n; ++i) w |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return mixHash(h ^ w);
}

}  // namespace tarnwick
