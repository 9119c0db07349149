#include "threads/threads.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace threads {

struct Thread::Parked {
  enum : uint32_t { idle, given, done };
  std::atomic<uint32_t> state{idle};
  std::function<void()> work;
  Parked* nextIdle = nullptr;  // under the idle list's lock
};

namespace {

// Never destroyed: parked threads wait on it until the process ends, and
// no destructor may run under them at exit.
struct IdleList {
  std::mutex lock;
  Thread::Parked* first = nullptr;
  size_t count = 0;
};
IdleList& idleList() {
  static IdleList* const list = new IdleList;
  return *list;
}

void runJobs(Thread::Parked* p) {
  for (;;) {
    uint32_t s;
    while ((s = p->state.load(std::memory_order_acquire)) != Thread::Parked::given) {
      p->state.wait(s, std::memory_order_acquire);
    }
    try {
      p->work();
      // The captures go before the job is done, as std::thread's go
      // before join returns.
      p->work = nullptr;
    } catch (...) {
      std::terminate();
    }
    p->state.store(Thread::Parked::done, std::memory_order_release);
    p->state.notify_all();
  }
}

void putIdle(Thread::Parked* p) {
  IdleList& list = idleList();
  std::lock_guard<std::mutex> hold(list.lock);
  p->nextIdle = list.first;
  list.first = p;
  ++list.count;
}

// A new thread, waiting for its first job: std::system_error when none can
// be made. Parked for good once made: the process's end takes it.
Thread::Parked* makeParked() {
  auto made = std::make_unique<Thread::Parked>();
  std::thread(runJobs, made.get()).detach();
  return made.release();
}

// A new thread that parks at once, as if it had done a job.
void parkNew() { putIdle(makeParked()); }

}  // namespace

void prepare(size_t count) {
  const size_t parked = parkedThreads();
  if (parked >= count) return;
  try {
    std::thread([missing = count - parked] {
      for (size_t i = 0; i < missing; ++i) {
        try {
          parkNew();
        } catch (const std::exception&) {
          return;
        }
      }
    }).detach();
  } catch (const std::system_error&) {
    // Then each job makes its thread.
  }
}

Thread::Thread(std::function<void()> work, Start) {
  Parked* p = nullptr;
  {
    IdleList& list = idleList();
    std::lock_guard<std::mutex> hold(list.lock);
    if (list.first) {
      p = list.first;
      list.first = p->nextIdle;
      --list.count;
    }
  }
  if (!p) p = makeParked();
  p->work = std::move(work);
  p->state.store(Parked::given, std::memory_order_release);
  p->state.notify_one();
  job_ = p;
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (job_) std::terminate();
  job_ = std::exchange(other.job_, nullptr);
  return *this;
}

Thread::~Thread() {
  if (job_) std::terminate();
}

void Thread::join() {
  if (!job_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
  Parked* p = std::exchange(job_, nullptr);
  uint32_t s;
  while ((s = p->state.load(std::memory_order_acquire)) != Parked::done) {
    p->state.wait(s, std::memory_order_acquire);
  }
  p->state.store(Parked::idle, std::memory_order_relaxed);
  putIdle(p);
}

size_t parkedThreads() {
  IdleList& list = idleList();
  std::lock_guard<std::mutex> hold(list.lock);
  return list.count;
}

}  // namespace threads
