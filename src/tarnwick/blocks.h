// Items appended in large blocks that never move, for the tables that the
// thread taking every part of a large module fills in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarnwick {

// A deque's small blocks, each a new stretch of memory, had that thread
// wait for each of their lines; these are 4096 items long, and the lines a
// few items on are asked for ahead of their writing. Only for items that
// need no destructor.
template <typename T>
class Blocks {
  static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);

 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    const_iterator() = default;
    const_iterator(const Blocks* of, size_t at) : of_(of), at_(at) {}
    const T& operator*() const { return (*of_)[at_]; }
    const T* operator->() const { return &(*of_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator+(difference_type n) const { return {of_, size_t(difference_type(at_) + n)}; }
    difference_type operator-(const const_iterator& other) const { return difference_type(at_) - difference_type(other.at_); }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

   private:
    const Blocks* of_ = nullptr;
    size_t at_ = 0;
  };

  Blocks() = default;
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;
  Blocks(Blocks&& other) noexcept : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {}
  // Lets go of all its own first.
  Blocks& operator=(Blocks&& other) noexcept {
    if (this != &other) {
      free();
      blocks_ = std::move(other.blocks_);
      other.blocks_.clear();
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~Blocks() { free(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return blocks_[i >> kBits][i & kMask]; }
  const T& operator[](size_t i) const { return blocks_[i >> kBits][i & kMask]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  void push_back(const T& item) {
    if ((size_ & kMask) == 0) {
      blocks_.reserve(blocks_.size() + 1);
      blocks_.push_back(static_cast<T*>(::operator new(sizeof(T) * kPerBlock)));
    }
    T* at = blocks_.back() + (size_ & kMask);
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(at) + kAheadBytes), 1);
    new (at) T(item);
    ++size_;
  }

 private:
  void free() {
    for (T* block : blocks_) ::operator delete(block);
    blocks_.clear();
    size_ = 0;
  }
  static constexpr size_t kBits = 12;
  static constexpr size_t kPerBlock = size_t(1) << kBits;
  static constexpr size_t kMask = kPerBlock - 1;
  static constexpr size_t kAheadBytes = 512;
  std::vector<T*> blocks_;
  size_t size_ = 0;
};

}  // namespace tarnwick
