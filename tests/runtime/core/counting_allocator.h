// The test program's own operator new and delete (aligned forms too), and the realloc of the
// growable lists: they count allocations and can refuse the next one, or the
// n-th from now, so a test sees exactly when an array takes a new block, how
// large it is, and what a failed allocation does.
#pragma once

#include <cstddef>
#include <cstdint>

struct AllocationLog {
  int64_t count;        // allocations so far
  size_t last_size;     // bytes asked for by the last one
  bool fail_next;       // the next allocation fails (nothrow forms answer null)
  int64_t fail_in;      // > 0: counts down per allocation; the one reaching 0 fails
  int64_t bytes;        // bytes asked for by all of them
  size_t largest_size;  // bytes asked for by the largest one
};

extern AllocationLog allocation_log;
