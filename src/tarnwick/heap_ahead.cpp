#include "tarnwick/heap_ahead.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace tarnwick {

namespace {

#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE) && defined(SYS_brk)

// How far beyond each need the heap grows. Mapped, that much more memory is
// held at the peak: 2 MB keeps the thread well ahead of a module's making,
// while 4 MB was no faster and 8 MB over the memory goal at 100,000
// definitions.
constexpr int kAhead = 2 << 20;
// Freed room at the heap's end it keeps rather than give back.
constexpr int kKeptOnTop = 64 << 20;

// While the heap grows the thread looks again soon; idle, less and less
// often.
constexpr auto kShortNap = std::chrono::microseconds(50);
constexpr auto kLongNap = std::chrono::milliseconds(2);

// The heap's end as the kernel has it; asking changes nothing, and reads
// nothing the allocator keeps.
uintptr_t heapEnd() { return uintptr_t(::syscall(SYS_brk, 0)); }

uintptr_t pageStart(uintptr_t at) {
  const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
  return at & ~(page - 1);
}

void mapAsItGrows() {
  uintptr_t mapped = pageStart(heapEnd());
  std::chrono::microseconds nap = kShortNap;
  for (;;) {
    const uintptr_t end = heapEnd();
    if (end > mapped) {
      // Mapping a page in changes none of its bytes, whoever holds it.
      if (::madvise(reinterpret_cast<void*>(mapped), end - mapped, MADV_POPULATE_WRITE) != 0) {
        if (errno == EINVAL) return;  // an older kernel: the pages fault in as before
        if (errno == EINTR) continue;
        // ENOMEM: the heap shrank meanwhile; the rest is looked at anew.
      }
      mapped = end;
      nap = kShortNap;
      continue;
    }
    // The heap gave pages back: those after its end are mapped again when
    // it takes them again.
    mapped = std::min(mapped, pageStart(end));
    std::this_thread::sleep_for(nap);
    nap = std::min<std::chrono::microseconds>(nap * 2, kLongNap);
  }
}

#endif

}  // namespace

void mapHeapAhead() {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE) && defined(SYS_brk)
  static std::once_flag once;
  std::call_once(once, [] {
    if (::mallopt(M_TOP_PAD, kAhead) == 0) return;
    // Nor does it give back less than kKeptOnTop from its end: the pages
    // would only fault in again, and a large run's end gave back 4 MB in
    // one call that took the first thread a millisecond.
    (void)::mallopt(M_TRIM_THRESHOLD, kKeptOnTop);
    try {
      // It only asks the kernel, and ends with the process.
      std::thread(mapAsItGrows).detach();
    } catch (const std::system_error&) {
      // Then the pages fault in as they are first touched.
    }
  });
#endif
}

#if defined(__GLIBC__)
// glibc's largest threshold on 64 bits, and its first one.
constexpr int kHeapBlocksUpTo = 32 << 20;
constexpr int kFirstMappingThreshold = 128 << 10;

BlocksFromHeap::BlocksFromHeap() { (void)::mallopt(M_MMAP_THRESHOLD, kHeapBlocksUpTo); }
BlocksFromHeap::~BlocksFromHeap() { (void)::mallopt(M_MMAP_THRESHOLD, kFirstMappingThreshold); }
#else
BlocksFromHeap::BlocksFromHeap() {}
BlocksFromHeap::~BlocksFromHeap() {}
#endif

}  // namespace tarnwick
