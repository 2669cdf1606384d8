// The heap meter (see heap_meter.h). The blocks taken while a meter lives are
// kept in a fixed open-addressing table (no allocation inside the hooks), so
// only they count when freed.
#include "heap_meter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's allocation interface (GCC ships no header of it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#else
#include <malloc.h>
#endif

namespace {

constexpr size_t kSlots = size_t{1} << 22;
const void* taken[kSlots];  // null: free slot
std::atomic<bool> armed{false};
std::atomic_flag busy = ATOMIC_FLAG_INIT;
int64_t held_bytes = 0;
int64_t peak_bytes = 0;

size_t slot_of(const void* block) {
  uintptr_t h = reinterpret_cast<uintptr_t>(block);
  h ^= h >> 17;
  h *= 0x9E3779B97F4A7C15ull & UINTPTR_MAX;
  return (h ^ h >> 29) & (kSlots - 1);
}

void lock() {
  while (busy.test_and_set(std::memory_order_acquire)) {
  }
}
void unlock() { busy.clear(std::memory_order_release); }

void note_taken(const volatile void* pointer, size_t size) {
  const void* block = const_cast<const void*>(pointer);
  if (!block || !armed.load(std::memory_order_relaxed)) return;
  lock();
  size_t s = slot_of(block);
  while (taken[s]) s = (s + 1) & (kSlots - 1);
  taken[s] = block;
  held_bytes += static_cast<int64_t>(size);
  if (held_bytes > peak_bytes) peak_bytes = held_bytes;
  unlock();
}

// Backward-shift deletion keeps every probe run unbroken.
void note_freed(const volatile void* pointer, size_t size) {
  const void* block = const_cast<const void*>(pointer);
  if (!block || !armed.load(std::memory_order_relaxed)) return;
  lock();
  size_t s = slot_of(block);
  while (taken[s] && taken[s] != block) s = (s + 1) & (kSlots - 1);
  if (taken[s]) {
    held_bytes -= static_cast<int64_t>(size);
    size_t hole = s;
    for (size_t next = (s + 1) & (kSlots - 1); taken[next]; next = (next + 1) & (kSlots - 1)) {
      const size_t home = slot_of(taken[next]);
      // Moves back unless its home lies cyclically in (hole, next].
      const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (stays) continue;
      taken[hole] = taken[next];
      hole = next;
    }
    taken[hole] = nullptr;
  }
  unlock();
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

namespace {
void on_malloc(const volatile void* block, size_t size) { note_taken(block, size); }
void on_free(const volatile void* block) {
  if (block) note_freed(block, __sanitizer_get_allocated_size(block));
}
const bool hooked = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
}  // namespace

#else

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  if (block) note_taken(block, malloc_usable_size(block));
  return block;
}
void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  if (block) note_taken(block, malloc_usable_size(block));
  return block;
}
void* realloc(void* old, size_t size) {
  const size_t old_size = old ? malloc_usable_size(old) : 0;
  void* block = __libc_realloc(old, size);
  if (block || size == 0) note_freed(old, old_size);
  if (block) note_taken(block, malloc_usable_size(block));
  return block;
}
void free(void* block) {
  if (block) note_freed(block, malloc_usable_size(block));
  __libc_free(block);
}
void* memalign(size_t alignment, size_t size) {
  void* block = __libc_memalign(alignment, size);
  if (block) note_taken(block, malloc_usable_size(block));
  return block;
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* block = memalign(alignment, size);
  if (!block) return 12;  // ENOMEM
  *out = block;
  return 0;
}
}

#endif

HeapMeter::HeapMeter() {
  lock();
  for (const void*& slot : taken) slot = nullptr;
  held_bytes = 0;
  peak_bytes = 0;
  unlock();
  armed.store(true);
}

HeapMeter::~HeapMeter() { armed.store(false); }

// Under the lock: another thread's blocks may be counting meanwhile.
int64_t HeapMeter::held() const {
  lock();
  const int64_t bytes = held_bytes;
  unlock();
  return bytes;
}
int64_t HeapMeter::peak() const {
  lock();
  const int64_t bytes = peak_bytes;
  unlock();
  return bytes;
}
