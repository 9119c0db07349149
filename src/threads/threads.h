// Threads that run one job each, as std::thread does, taken from the ones
// parked after earlier jobs: making a thread on these machines took 40 to
// 130 microseconds of the caller's, and a large schema's run makes dozens.
#pragma once

#include <functional>
#include <utility>

namespace threads {

class Thread {
 public:
  Thread() noexcept = default;
  // Runs WORK on a parked thread, or on a new one when none is parked;
  // std::system_error when none can be made, as from std::thread. A job
  // that lets an exception out ends the process, as on std::thread.
  template <typename Work>
  explicit Thread(Work&& work) : Thread(std::function<void()>(std::forward<Work>(work)), Start{}) {}
  Thread(Thread&& other) noexcept : job_(std::exchange(other.job_, nullptr)) {}
  // A Thread still joinable when it goes or is replaced ends the process,
  // as std::thread does: its job would outlive what it uses.
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  bool joinable() const noexcept { return job_ != nullptr; }
  // Waits for the job to end, its work's captures gone; its thread parks.
  void join();

  struct Parked;

 private:
  struct Start {};
  Thread(std::function<void()> work, Start);
  Parked* job_ = nullptr;
};

// Makes threads until COUNT are parked, on a thread of its own, so that the
// jobs started soon after find them made: the caller pays for one thread
// rather than COUNT. Where no thread can be made, jobs make their own.
void prepare(size_t count);

// Threads parked now, for tests.
size_t parkedThreads();

}  // namespace threads
