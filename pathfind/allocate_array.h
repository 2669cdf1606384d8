// allocate_array<T>(n): n default-initialised elements from the heap, or null
// when the block cannot be had or its size does not fit the address space
// (a 32-bit machine cannot hold what a 64-bit one can). Freed with delete[].
//
// allocate_zeroed_array<T>(n): the same for plain records, every byte 0,
// freed with std::free. A large block comes as fresh pages from the system,
// which are zero already: nothing is written, and a page costs only when it
// is first used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

template <class T>
T* allocate_array(uint64_t n) {
  if (n > SIZE_MAX / sizeof(T)) return nullptr;
  return new (std::nothrow) T[static_cast<size_t>(n)];
}

template <class T>
T* allocate_zeroed_array(uint64_t n) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  if (n > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(std::calloc(static_cast<size_t>(n), sizeof(T)));
}
