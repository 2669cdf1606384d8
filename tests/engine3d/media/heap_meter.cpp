// The heap meter (see heap_meter.h). The blocks taken while a meter lives
// are kept in a fixed open-addressing table (no allocation inside the
// hooks), so only they count when freed. Each entry carries the meter's
// number, so a new meter starts with an empty table without clearing it.
#include "heap_meter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_METER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VESK_METER_HOOKS 1
#endif
#endif

#if defined(VESK_METER_HOOKS)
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

struct Taken {
  const void* block;
  uint32_t meter;  // the meter that took it; another meter's entry is an empty slot
};

constexpr size_t kSlots = size_t{1} << 21;
// Past this many tracked blocks a new block still counts when taken but not
// when freed: the count can only be too high, never too low.
constexpr size_t kMostTracked = kSlots / 4 * 3;
Taken taken[kSlots];
size_t tracked = 0;
uint32_t current_meter = 0;
std::atomic<bool> armed{false};
std::atomic_flag busy = ATOMIC_FLAG_INIT;
int64_t held_bytes = 0;
int64_t peak_bytes = 0;
int64_t limit_bytes = 0;  // 0: none
HeapMeter::Passed on_passed = nullptr;

size_t slot_of(const void* block) {
  uintptr_t h = reinterpret_cast<uintptr_t>(block);
  h ^= h >> 17;
  h *= static_cast<uintptr_t>(0x9E3779B97F4A7C15ull);
  return (h ^ h >> 29) & (kSlots - 1);
}

bool occupied(size_t s) { return taken[s].block && taken[s].meter == current_meter; }

void lock() {
  while (busy.test_and_set(std::memory_order_acquire)) {
  }
}
void unlock() { busy.clear(std::memory_order_release); }

void note_taken(const volatile void* pointer, size_t size) {
  const void* block = const_cast<const void*>(pointer);
  if (!block || !armed.load(std::memory_order_relaxed)) return;
  lock();
  if (tracked < kMostTracked) {
    size_t s = slot_of(block);
    while (occupied(s)) s = (s + 1) & (kSlots - 1);
    taken[s] = {block, current_meter};
    ++tracked;
  }
  held_bytes += static_cast<int64_t>(size);
  if (held_bytes > peak_bytes) peak_bytes = held_bytes;
  const bool passed = limit_bytes > 0 && held_bytes > limit_bytes && on_passed;
  const HeapMeter::Passed call = passed ? on_passed : nullptr;
  if (passed) on_passed = nullptr;
  const int64_t held = held_bytes, limit = limit_bytes;
  unlock();
  if (call) call(held, limit);
}

// Backward-shift deletion keeps every probe run unbroken.
void note_freed(const volatile void* pointer, size_t size) {
  const void* block = const_cast<const void*>(pointer);
  if (!block || !armed.load(std::memory_order_relaxed)) return;
  lock();
  size_t s = slot_of(block);
  while (occupied(s) && taken[s].block != block) s = (s + 1) & (kSlots - 1);
  if (occupied(s)) {
    held_bytes -= static_cast<int64_t>(size);
    --tracked;
    size_t hole = s;
    for (size_t next = (s + 1) & (kSlots - 1); occupied(next); next = (next + 1) & (kSlots - 1)) {
      const size_t home = slot_of(taken[next].block);
      // Moves back unless its home lies cyclically in (hole, next].
      const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (stays) continue;
      taken[hole] = taken[next];
      hole = next;
    }
    taken[hole] = {nullptr, 0};
  }
  unlock();
}

}  // namespace

size_t heap_usable_size(size_t requested) {
  // A chunk is the request and one size word, in steps of twice that word,
  // at least four words; the usable size is the chunk less its size word.
  constexpr size_t word = sizeof(size_t);
  constexpr size_t step = 2 * word;
  size_t chunk = (requested + word + step - 1) / step * step;
  if (chunk < 4 * word) chunk = 4 * word;
  return chunk - word;
}

#if defined(VESK_METER_HOOKS)

namespace {
void on_malloc(const volatile void* block, size_t size) { note_taken(block, heap_usable_size(size)); }
void on_free(const volatile void* block) {
  if (block) note_freed(block, heap_usable_size(__sanitizer_get_allocated_size(block)));
}
const bool hooked = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
}  // namespace

bool heap_refusals_supported() { return false; }
void heap_refuse_allocation(int64_t) {}
int64_t heap_allocations_before_refusal() { return 0; }

#else

namespace {
// The allocation refusal of the calling thread: counts down to the one refused.
thread_local int64_t refuse_countdown = 0;

// True when this allocation is the one to refuse.
bool refused() {
  if (refuse_countdown <= 0 || --refuse_countdown > 0) return false;
  errno = ENOMEM;
  return true;
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
  if (refused()) return nullptr;
  void* block = __libc_malloc(size);
  if (block) note_taken(block, malloc_usable_size(block));
  return block;
}
void* calloc(size_t count, size_t size) {
  if (refused()) return nullptr;
  void* block = __libc_calloc(count, size);
  if (block) note_taken(block, malloc_usable_size(block));
  return block;
}
void* realloc(void* old, size_t size) {
  if (refused()) return nullptr;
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
  if (refused()) return nullptr;
  void* block = __libc_memalign(alignment, size);
  if (block) note_taken(block, malloc_usable_size(block));
  return block;
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* block = memalign(alignment, size);
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}
}

bool heap_refusals_supported() { return true; }
void heap_refuse_allocation(int64_t k) { refuse_countdown = k > 0 ? k : 0; }
int64_t heap_allocations_before_refusal() { return refuse_countdown; }

#endif

HeapMeter::HeapMeter() : HeapMeter(0, nullptr) {}

HeapMeter::HeapMeter(int64_t limit, Passed passed) {
  lock();
  ++current_meter;
  tracked = 0;
  held_bytes = 0;
  peak_bytes = 0;
  limit_bytes = limit;
  on_passed = passed;
  unlock();
  armed.store(true);
}

HeapMeter::~HeapMeter() {
  armed.store(false);
  lock();
  on_passed = nullptr;
  limit_bytes = 0;
  unlock();
}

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
