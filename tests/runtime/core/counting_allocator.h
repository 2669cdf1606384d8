// The test program's own operator new and delete: they count allocations and
// can refuse the next one, so a test sees exactly when an array takes a new
// block, how large it is, and what a failed allocation does.
#pragma once

#include <cstddef>
#include <cstdint>

struct AllocationLog {
  int64_t count;     // allocations so far
  size_t last_size;  // bytes asked for by the last one
  bool fail_next;    // the next allocation fails (nothrow forms answer null)
};

extern AllocationLog allocation_log;
