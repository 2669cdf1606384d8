// allocate_array<T>(n): n default-initialised elements from the heap, or null
// when the block cannot be had or its size does not fit the address space
// (a 32-bit machine cannot hold what a 64-bit one can). Freed with delete[].
//
// fit_array(block, held, n): a block of plain elements kept from one use to
// the next, of `held` elements, made to hold n. One that holds n and not more
// than twice as many is kept as it is, elements and all, so that what is kept
// stays in proportion to the last use; any other is freed and a block of n
// allocated, its elements unwritten. When that cannot be had the answer is
// false, the block null and `held` 0: a size is counted only once its block is
// there. free_array frees such a block with the count it was had with: that
// count decides which form of operator delete takes it back, so every block
// keeps a count of its own, never one it shares with another.
//
// A kept block comes as fresh pages from the system: what is not written is
// never touched, and a page costs only when it is first used. One of 2 MB or
// more starts on a 2 MB boundary and asks for huge pages, where the system
// offers them on request: a search then takes its fresh memory 2 MB at a
// fault instead of a page at a time, and its scattered reads miss the TLB
// less. Where huge pages are not offered (a 32-bit ARM kernel, or none at
// all) the request is refused and nothing changes.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

template <class T>
T* allocate_array(uint64_t n) {
  if (n > SIZE_MAX / sizeof(T)) return nullptr;
  return new (std::nothrow) T[static_cast<size_t>(n)];
}

namespace kept_block {

constexpr size_t huge_page = size_t{2} << 20;

inline void* allocate(size_t bytes) {
  if (bytes < huge_page) return ::operator new(bytes, std::nothrow);
  void* const block = ::operator new(bytes, std::align_val_t{huge_page}, std::nothrow);
#ifdef MADV_HUGEPAGE
  if (block != nullptr) madvise(block, bytes / huge_page * huge_page, MADV_HUGEPAGE);
#endif
  return block;
}

inline void free(void* block, size_t bytes) {
  if (bytes < huge_page) {
    ::operator delete(block);
  } else {
    ::operator delete(block, std::align_val_t{huge_page});
  }
}

}  // namespace kept_block

template <class T>
bool fit_array(T*& block, uint64_t& held, uint64_t n) {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  if (block != nullptr && held >= n && held - n <= n) return true;
  if (block != nullptr) kept_block::free(block, static_cast<size_t>(held) * sizeof(T));
  block = nullptr;
  held = 0;
  if (n > SIZE_MAX / sizeof(T)) return false;
  block = static_cast<T*>(kept_block::allocate(static_cast<size_t>(n) * sizeof(T)));
  if (block == nullptr) return false;
  held = n;
  return true;
}

template <class T>
void free_array(T*& block, uint64_t& held) {
  if (block != nullptr) kept_block::free(block, static_cast<size_t>(held) * sizeof(T));
  block = nullptr;
  held = 0;
}
