// A fuzz target's memory in proportion to its input. While a guard lives,
// the sanitizer's allocation hooks count the bytes held beyond those held
// when it began; past `bytes_per_input_byte` x the input's size plus
// `constant` bytes the input fails at once, with the allocation's stack, as
// a reader that lets a small file ask for a large amount of memory must.
// One guard at a time, on the fuzzing thread; allocations of other threads
// while it lives count too (the fuzzer's own are few and small).
#pragma once

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// The model and world targets' limit: a compiled vertex takes some 700
// bytes (stream, triangles, display list) and a load may build two for
// each byte it read, plus room for the fixed tables (a world's 65,536
// meshes).
constexpr size_t MODEL_BYTES_PER_INPUT_BYTE = 4096;
constexpr size_t MODEL_MEMORY_CONSTANT = size_t{64} << 20;

class MemoryLimit {
 public:
  MemoryLimit(size_t input_size, size_t bytes_per_input_byte, size_t constant) {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    if (!installed) std::abort();
    held_.store(0);
    limit_.store(static_cast<long long>(input_size * bytes_per_input_byte + constant));
    armed_.store(true);
  }
  ~MemoryLimit() { armed_.store(false); }
  MemoryLimit(const MemoryLimit&) = delete;
  MemoryLimit& operator=(const MemoryLimit&) = delete;

 private:
  static void on_malloc(const volatile void*, size_t size) {
    if (!armed_.load(std::memory_order_relaxed)) return;
    const long long held = held_.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    if (held <= limit_.load(std::memory_order_relaxed)) return;
    armed_.store(false);
    std::fprintf(stderr, "==ERROR: memory out of proportion to the input: %lld bytes held, limit %lld\n", held,
                 limit_.load());
    __sanitizer_print_stack_trace();
    std::abort();
  }
  // Blocks freed that were taken before the guard began make the count go
  // below 0, which only gives the input more room; never less.
  static void on_free(const volatile void* pointer) {
    if (!armed_.load(std::memory_order_relaxed) || !pointer) return;
    held_.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
  }

  static inline std::atomic<bool> armed_{false};
  static inline std::atomic<long long> held_{0};
  static inline std::atomic<long long> limit_{0};
};
