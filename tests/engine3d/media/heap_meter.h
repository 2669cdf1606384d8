// The test program's view of the heap: every block any part of the process
// takes or frees (the runtime's, libpng's, the standard library's) moves a
// count of held bytes, so a test sees what a load held at its peak and what
// it still holds afterwards, whoever allocated it. Built on the sanitizer's
// allocation hooks in a sanitizer build, else on the C library's allocation
// functions replaced for the whole program (glibc).
#pragma once

#include <cstdint>

class HeapMeter {
 public:
  // Starts counting from 0: blocks taken before count nothing when freed.
  HeapMeter();
  ~HeapMeter();
  HeapMeter(const HeapMeter&) = delete;
  HeapMeter& operator=(const HeapMeter&) = delete;

  // Bytes taken less bytes given back since the meter began, now and at most.
  int64_t held() const;
  int64_t peak() const;
};
