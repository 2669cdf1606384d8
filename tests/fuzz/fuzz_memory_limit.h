// A fuzz target's memory in proportion to its input. While a guard lives,
// the one heap meter of the tests (tests/engine3d/media/heap_meter.h)
// counts the bytes held beyond those held when it began, each block at the
// size the C library's allocator would hand out; past
// `bytes_per_input_byte` x the input's size plus `constant` bytes the input
// fails at once, with the allocation's stack, as a reader that lets a small
// file ask for a large amount of memory must. One guard at a time, on the
// fuzzing thread; allocations of other threads while it lives count too
// (the fuzzer's own are few and small).
#pragma once

#include <sanitizer/common_interface_defs.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/load_rules.h"
#include "tests/engine3d/media/heap_meter.h"

// Each format's limit is its reader's rule (runtime/core/load_rules.h),
// the bytes a sound file of the kind needs for each of its bytes and a
// constant, which the load budget holds every load to, with a margin for
// the few records of a fixed size that no budget sees (a stream, the text
// reader's buffer, the slot, the harness's own):
// - a picture, BMP or PNG: 64 x input + one picture at the limit; a 1-bit
//   BMP row byte is 8 pixels, 48 bytes once decoded, and a PNG's pixels owe
//   nothing to its size;
// - a model, binary or text: 256 x input + 1 MB; an older binary strip's
//   5-byte vertex becomes some 680 bytes once compiled;
// - a world: the world's 256 x input, and the larger constant of a world
//   (the tables of its largest counts) and of a picture it decodes;
// - a target that holds two models at once (a model and its saved copy
//   loaded again) twice its rule.
// The old limit, 4096 x input + 64 MB, let an INI text of one-key sections
// hold 2,020 times its size.
struct FuzzRule {
  size_t bytes_per_input_byte;
  size_t constant;
};
constexpr size_t FUZZ_UNCOUNTED = size_t{1} << 20;
constexpr FuzzRule fuzz_rule(const LoadRule& rule, int64_t loads = 1) {
  return {static_cast<size_t>(rule.per_byte_read * loads), static_cast<size_t>(rule.constant * loads) + FUZZ_UNCOUNTED};
}
constexpr FuzzRule PICTURE_FUZZ_RULE = fuzz_rule(PICTURE_LOAD_RULE);
constexpr FuzzRule MODEL_FUZZ_RULE = fuzz_rule(MODEL_LOAD_RULE);
constexpr FuzzRule TWO_MODELS_FUZZ_RULE = fuzz_rule(MODEL_LOAD_RULE, 2);
constexpr FuzzRule WORLD_FUZZ_RULE = fuzz_rule(
    {WORLD_LOAD_RULE.per_byte_read, WORLD_LOAD_RULE.constant > PICTURE_LOAD_RULE.constant ? WORLD_LOAD_RULE.constant
                                                                                          : PICTURE_LOAD_RULE.constant});

class MemoryLimit {
 public:
  MemoryLimit(size_t input_size, const FuzzRule& rule) : MemoryLimit(input_size, rule.bytes_per_input_byte, rule.constant) {}
  MemoryLimit(size_t input_size, size_t bytes_per_input_byte, size_t constant)
      : meter_(static_cast<int64_t>(input_size * bytes_per_input_byte + constant), passed) {}
  MemoryLimit(const MemoryLimit&) = delete;
  MemoryLimit& operator=(const MemoryLimit&) = delete;

 private:
  static void passed(int64_t held, int64_t limit) {
    std::fprintf(stderr, "==ERROR: memory out of proportion to the input: %lld bytes held, limit %lld\n",
                 static_cast<long long>(held), static_cast<long long>(limit));
    __sanitizer_print_stack_trace();
    std::abort();
  }

  HeapMeter meter_;
};
