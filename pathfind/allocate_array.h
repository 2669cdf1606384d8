// allocate_array<T>(n): n default-initialised elements from the heap, or null
// when the block cannot be had or its size does not fit the address space
// (a 32-bit machine cannot hold what a 64-bit one can). Freed with delete[].
// A large block comes as fresh pages from the system: what is not written is
// never touched, and a page costs only when it is first used.
//
// fit_array(block, held, n): a block kept from one use to the next, of
// `held` elements, made to hold n. One that holds n and not more than twice
// as many is kept as it is, elements and all, so that what is kept stays in
// proportion to the last use; any other is freed and a block of n allocated.
// When that cannot be had the answer is false, the block null and `held` 0:
// a size is counted only once its block is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

template <class T>
T* allocate_array(uint64_t n) {
  if (n > SIZE_MAX / sizeof(T)) return nullptr;
  return new (std::nothrow) T[static_cast<size_t>(n)];
}

template <class T>
bool fit_array(T*& block, uint64_t& held, uint64_t n) {
  if (block != nullptr && held >= n && held - n <= n) return true;
  delete[] block;
  held = 0;
  block = allocate_array<T>(n);
  if (block == nullptr) return false;
  held = n;
  return true;
}

template <class T>
void free_array(T*& block, uint64_t& held) {
  delete[] block;
  block = nullptr;
  held = 0;
}
