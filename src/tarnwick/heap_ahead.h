// The main heap's new pages, mapped ahead of their first use.
#pragma once

#include <cstddef>

namespace tarnwick {

// From an input of this size on, the run maps its heap ahead.
inline constexpr size_t kMapHeapAheadFrom = size_t(1) << 20;

// From now on the main heap grows a couple of megabytes beyond each need,
// and a thread of its own maps each new stretch's pages as it comes. The
// thread that takes every part of a large module in order allocates there,
// and otherwise stopped at each new page: on this kind of virtual machine a
// page's first touch costs about 1.5 microseconds, a tenth of a large run.
// Once per process; where the system has no way to map pages ahead, nothing.
void mapHeapAhead();

// While one lives, blocks of up to 32 MB come from the heap rather than
// from a mapping of their own: for a large block freed soon after (a
// large schema's text, once read), whose pages then stay for what the
// heap gives next, where a mapping of its own was unmapped page by page
// (half a millisecond for 2.8 MB, with every thread's core told). From
// then on the allocator no longer moves its mapping threshold as it goes,
// as mapHeapAhead has it do anyway.
class BlocksFromHeap {
 public:
  BlocksFromHeap();
  ~BlocksFromHeap();
  BlocksFromHeap(const BlocksFromHeap&) = delete;
  BlocksFromHeap& operator=(const BlocksFromHeap&) = delete;
};

}  // namespace tarnwick
