#include "counting_allocator.h"

#include <cstdlib>
#include <new>

AllocationLog allocation_log = {0, 0, false, 0};

namespace {

void* counted_allocation(size_t size) noexcept {
  if (allocation_log.fail_in > 0 && --allocation_log.fail_in == 0) allocation_log.fail_next = true;
  if (allocation_log.fail_next) {
    allocation_log.fail_next = false;
    return nullptr;
  }
  ++allocation_log.count;
  allocation_log.last_size = size;
  return std::malloc(size != 0 ? size : 1);
}

void* counted_or_throw(size_t size) {
  void* p = counted_allocation(size);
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
