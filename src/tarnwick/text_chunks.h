// Bytes that stay where they are put, in chunks: the generator's tables
// keep millions of short names, which point into here, so growing never
// copies them nor holds room reserved twice over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace tarnwick {

class TextChunks {
 public:
  // Room for N bytes, which never moves.
  char* take(size_t n) {
    if (n > left_) {
      // A chunk holds many names; a longer text has one of its own.
      constexpr size_t kChunk = size_t(64) << 10;
      const size_t size = std::max(kChunk, n);
      // Not filled first: its pages are touched only as texts go in.
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      next_ = chunks_.back().get();
      left_ = size;
    }
    char* at = next_;
    next_ += n;
    left_ -= n;
    // The texts go in one after another: their next lines are asked for
    // ahead of their writing, as for Blocks.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(next_) + 256), 1);
    return at;
  }
  // A copy of A then B, one after the other.
  const char* keep(std::string_view a, std::string_view b = {}) {
    char* at = take(a.size() + b.size());
    if (!a.empty()) std::memcpy(at, a.data(), a.size());
    if (!b.empty()) std::memcpy(at + a.size(), b.data(), b.size());
    return at;
  }

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

}  // namespace tarnwick
