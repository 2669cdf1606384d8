// allocate_array<T>(n): n default-initialised elements from the heap, or null
// when the block cannot be had or its size does not fit the address space
// (a 32-bit machine cannot hold what a 64-bit one can). Freed with delete[].
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

template <class T>
T* allocate_array(uint64_t n) {
  if (n > SIZE_MAX / sizeof(T)) return nullptr;
  return new (std::nothrow) T[static_cast<size_t>(n)];
}
