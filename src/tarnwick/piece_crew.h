// Waiting on other threads without being woken, and threads that do pieces
// of one job side by side with the caller's.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "threads/threads.h"

namespace tarnwick {

// How often a thread that waits with naps looks again: a generated module's
// batches take many times this.
inline constexpr std::chrono::microseconds kLookEvery{30};

// Waits until COND holds, which another thread makes so without telling:
// a short spin, then naps of kLookEvery, or only yields where others wait
// for this thread (NAP false).
template <typename Cond>
void await(Cond cond, bool nap = true) {
  for (int i = 0; i < 64; ++i) {
    if (cond()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  while (!cond()) {
    if (nap) {
      std::this_thread::sleep_for(kLookEvery);
    } else {
      std::this_thread::yield();
    }
  }
}

// Threads that do a piece of work each, round after round, beside the
// caller's, which does piece 0: made once for all the rounds, as making
// threads for each one took longer than the pieces themselves.
class PieceCrew {
 public:
  // HELPERS threads, or as many as can be had; WORK(k) does piece k.
  PieceCrew(size_t helpers, std::function<void(size_t)> work)
      : work_(std::move(work)), failures_(helpers + 1) {
    threads_.reserve(helpers);  // so that only making a thread can fail below
    for (size_t k = 1; k <= helpers; ++k) {
      try {
        threads_.emplace_back([this, k] { help(k); });
      } catch (const std::system_error&) {
        break;  // the caller does the rest
      }
    }
  }
  ~PieceCrew() {
    stopping_.store(true, std::memory_order_release);
    for (threads::Thread& t : threads_) t.join();
  }
  PieceCrew(const PieceCrew&) = delete;
  PieceCrew& operator=(const PieceCrew&) = delete;

  // Does pieces 0 to COUNT - 1 (at most one more than the helpers asked
  // for), and raises the first piece's failure there is.
  void run(size_t count) {
    count_ = count;
    done_.store(0, std::memory_order_relaxed);
    round_.store(round_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    for (size_t k = threads_.size() + 1; k < count; ++k) attempt(k);
    attempt(0);
    await([&] { return done_.load(std::memory_order_acquire) == threads_.size(); }, false);
    for (std::exception_ptr& f : failures_) {
      if (f) std::rethrow_exception(std::exchange(f, nullptr));
    }
  }

 private:
  void attempt(size_t k) {
    try {
      work_(k);
    } catch (...) {
      failures_[k] = std::current_exception();
    }
  }
  // The helpers yield rather than nap between rounds: the rounds follow
  // one another closely, and the crew lives only as long as its job.
  void help(size_t k) {
    size_t seen = 0;
    for (;;) {
      await([&] {
        return round_.load(std::memory_order_acquire) != seen || stopping_.load(std::memory_order_acquire);
      }, false);
      const size_t round = round_.load(std::memory_order_acquire);
      if (round == seen) return;  // stopping
      seen = round;
      if (k < count_) attempt(k);
      done_.fetch_add(1, std::memory_order_release);
    }
  }
  const std::function<void(size_t)> work_;
  std::vector<std::exception_ptr> failures_;
  std::vector<threads::Thread> threads_;
  size_t count_ = 0;  // published with round_
  std::atomic<size_t> round_ = 0;
  std::atomic<size_t> done_ = 0;
  std::atomic<bool> stopping_ = false;
};

}  // namespace tarnwick
