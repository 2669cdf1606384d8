// The test programs' one view of the heap: every block any part of the
// process takes or frees (the runtime's, libpng's, the mixer's, the
// standard library's) moves a count of held bytes, so a test sees what a
// load held at its peak and what it still holds afterwards, whoever
// allocated it. A block counts at the size the allocator hands out: the C
// library's usable size (malloc_usable_size), or under a sanitizer, whose
// allocator hands out what was asked, the usable size the C library would
// give for that request (its 16-byte steps and 24-byte least block on a
// 64-bit machine). Only blocks taken while a meter lives count when freed.
//
// Built on the sanitizer's allocation hooks in a sanitizer build (the fuzz
// targets too), else on the C library's allocation functions replaced for
// the whole program (glibc). The replacement can also refuse an
// allocation, as the system does when memory runs out; the hooks cannot.
#pragma once

#include <cstddef>
#include <cstdint>

class HeapMeter {
 public:
  // What happens once the held bytes pass the meter's limit: called once,
  // on the allocating thread, inside the allocation.
  using Passed = void (*)(int64_t held, int64_t limit);

  // Starts counting from 0: blocks taken before count nothing when freed.
  // With a limit, `passed` runs when the held bytes first go past it.
  HeapMeter();
  HeapMeter(int64_t limit, Passed passed);
  ~HeapMeter();
  HeapMeter(const HeapMeter&) = delete;
  HeapMeter& operator=(const HeapMeter&) = delete;

  // Bytes taken less bytes given back since the meter began, now and at most.
  int64_t held() const;
  int64_t peak() const;
};

// The size the meter counts for a block of `requested` bytes it did not see
// taken (the C library's usable size for that request).
size_t heap_usable_size(size_t requested);

// Refusing allocations: whether this build can (the C library's functions
// replaced), and the k-th allocation of the calling thread from now refused
// (k = 1: the next); 0 refuses none. Answers how many of the k-th count are
// still to come (0 once the refusal happened or none is set).
bool heap_refusals_supported();
void heap_refuse_allocation(int64_t k);
int64_t heap_allocations_before_refusal();
