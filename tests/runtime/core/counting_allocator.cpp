/*
 * Replaces the program's global operator new and delete and hooks growable_realloc, so that each
 * request passes through counted() before any memory is taken. Tests steer and observe this
 * through the shared allocation_log: they set its failure fields beforehand and read its totals
 * afterwards. A refused request yields null, which the throwing forms turn into std::bad_alloc.
 * Frees are not logged, so the totals tell what was asked for, not what is still held.
 */
#include "counting_allocator.h"

#include <cstdlib>
#include <new>

#include "runtime/core/growable_array.h"

AllocationLog allocation_log = {0, 0, false, 0, 0, 0};

namespace {

// Counts one allocation of `size` bytes; false when it is to fail.
bool counted(size_t size) noexcept {
  // With fail_in at 3, two requests go through and leave 2 and 1; the third reaches 0 and is
  // refused just below. At 0 the countdown is off.
  if (allocation_log.fail_in > 0 && --allocation_log.fail_in == 0) allocation_log.fail_next = true;
  if (allocation_log.fail_next) {
    // Cleared here so that one setting refuses one request; a refused request leaves the totals
    // unchanged.
    allocation_log.fail_next = false;
    return false;
  }
  ++allocation_log.count;
  allocation_log.last_size = size;
  allocation_log.bytes += static_cast<int64_t>(size);
  if (size > allocation_log.largest_size) allocation_log.largest_size = size;
  return true;
}

// malloc(0) may return null, which would look like a refusal, so one byte is taken instead; the
// log still records 0.
void* counted_allocation(size_t size) noexcept { return counted(size) ? std::malloc(size != 0 ? size : 1) : nullptr; }

// The growable lists' blocks of plain elements are resized here, so they
// are counted and refused like the rest.
void* counted_reallocation(void* block, size_t size) noexcept {
  // On refusal the old block is untouched and still belongs to the caller.
  return counted(size) ? std::realloc(block, size) : nullptr;
}
// The constant exists for its initialiser, which installs the hook during static initialisation.
const bool reallocation_counted = (growable_realloc = counted_reallocation, true);

void* counted_or_throw(size_t size) {
  void* p = counted_allocation(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Aligned blocks (pictures) are counted and refused alike.
void* counted_aligned(size_t size, std::align_val_t align) noexcept {
  const size_t alignment = static_cast<size_t>(align);
  // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 128, while the log
  // keeps 100.
  const size_t rounded = (size + alignment - 1) / alignment * alignment;
  return counted(size) ? std::aligned_alloc(alignment, rounded != 0 ? rounded : alignment) : nullptr;
}

void* counted_aligned_or_throw(size_t size, std::align_val_t align) {
  void* p = counted_aligned(size, align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(size_t size) { return counted_or_throw(size); }
void* operator new[](size_t size) { return counted_or_throw(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void* operator new(size_t size, std::align_val_t align) { return counted_aligned_or_throw(size, align); }
void* operator new[](size_t size, std::align_val_t align) { return counted_aligned_or_throw(size, align); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return counted_aligned(size, align);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return counted_aligned(size, align);
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
