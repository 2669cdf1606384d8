#include "runtime/core/growable_array.h"

#include <gtest/gtest.h>

#include "counting_allocator.h"
#include "fatal_error_expect.h"
#include "runtime/core/string_type.h"

namespace {

TEST(GrowableArrayCapacity, MinimumThenWholeSteps) {
  struct Case {
    int32_t n, capacity;
  };
  for (const Case c : {Case{0, 512}, {1, 512}, {512, 512}, {513, 640}, {700, 768}, {768, 896}}) {
    GrowableArray<int32_t> a(128, 512);
    a.reserve(c.n);
    EXPECT_EQ(a.capacity, c.capacity) << c.n;
    EXPECT_EQ(a.count, 0);
  }
  GrowableArray<int32_t> a(16, 4);
  a.reserve(4);
  EXPECT_EQ(a.capacity, 4);
  a.reserve(5);
  EXPECT_EQ(a.capacity, 16);
}

// 512 appends keep capacity 512; the 512th reallocates once at the same size
// and the 513th grows to 640.
TEST(GrowableArrayCapacity, AppendsReallocateOnlyWhenFull) {
  GrowableArray<int32_t> a;
  const int64_t before = allocation_log.count;
  for (int32_t n = 0; n < 511; ++n) a.append(n);
  EXPECT_EQ(allocation_log.count - before, 1);
  a.append(511);
  EXPECT_EQ(allocation_log.count - before, 2);
  EXPECT_EQ(a.capacity, 512);
  a.append(512);
  EXPECT_EQ(a.capacity, 640);
  EXPECT_EQ(allocation_log.last_size, 640 * sizeof(int32_t));
  ASSERT_EQ(a.count, 513);
  for (int32_t n = 0; n < 513; ++n) ASSERT_EQ(a.data[n], n);
}

// A step keeps every element of the block and zeroes only the elements it
// adds: those past count keep what the owner left there, also when the
// block is taken again at the same size.
TEST(GrowableArrayElements, GrowthZeroesOnlyTheNewElements) {
  GrowableArray<uint32_t> a(128, 512);
  a.reserve(1);
  ASSERT_EQ(a.capacity, 512);
  for (int32_t e = 0; e < 512; ++e) EXPECT_EQ(a.data[e], 0u);
  for (int32_t e = 0; e < 512; ++e) a.data[e] = 0xA0000000u + static_cast<uint32_t>(e);
  a.count = 100;
  const int64_t before = allocation_log.count;
  a.reserve(512);  // exactly the capacity: the block is taken again, same size
  EXPECT_EQ(allocation_log.count - before, 1);
  EXPECT_EQ(a.capacity, 512);
  a.append(a.data[0]);  // a value of the list itself, at count 100
  a.reserve(640);
  EXPECT_EQ(a.capacity, 768);
  EXPECT_EQ(a.count, 101);
  EXPECT_EQ(a.data[100], 0xA0000000u);
  for (int32_t e = 0; e < 512; ++e) {
    if (e == 100) continue;
    ASSERT_EQ(a.data[e], 0xA0000000u + static_cast<uint32_t>(e)) << e;
  }
  for (int32_t e = 512; e < 768; ++e) ASSERT_EQ(a.data[e], 0u) << e;
}

// Blocks large enough to be mapped pages of their own (tens of megabytes)
// keep their elements when they grow by whole steps.
TEST(GrowableArrayElements, LargeBlocksKeepTheirElements) {
  constexpr int32_t step = 1 << 21;  // 16 MiB of 8-byte elements
  GrowableArray<uint64_t> a(step, step);
  a.reserve(1);
  for (int32_t e = 0; e < step; ++e) a.data[e] = static_cast<uint64_t>(e) * 2654435761u;
  a.count = step;
  a.reserve(2 * step + 1);
  ASSERT_EQ(a.capacity, 3 * step);
  a.reserve(3 * step);
  ASSERT_EQ(a.capacity, 4 * step);
  for (int32_t e = 0; e < step; ++e) ASSERT_EQ(a.data[e], static_cast<uint64_t>(e) * 2654435761u) << e;
  for (int32_t e = step; e < 4 * step; ++e) ASSERT_EQ(a.data[e], 0u) << e;
}

// Plain elements with a constructor of their own get it for every new
// element, not zero bytes.
TEST(GrowableArrayElements, NewPlainElementsAreValueInitialised) {
  struct Marked {
    int32_t value = -1;
  };
  GrowableArray<Marked> a(4, 4);
  a.append(Marked{7});
  ASSERT_EQ(a.capacity, 4);
  for (int32_t e = 1; e < 4; ++e) EXPECT_EQ(a.data[e].value, -1) << e;
  a.reserve(5);
  ASSERT_EQ(a.capacity, 8);
  EXPECT_EQ(a.data[0].value, 7);
  for (int32_t e = 1; e < 8; ++e) EXPECT_EQ(a.data[e].value, -1) << e;
}

TEST(GrowableArrayElements, StringsSurviveGrowthAndSelfAppend) {
  GrowableArray<String> a(2, 2);
  a.append("alpha, long enough to own its buffer");
  a.append("beta");
  a.append(a.data[0]);  // the block moves while the value is appended
  ASSERT_EQ(a.count, 3);
  EXPECT_EQ(a.capacity, 4);
  EXPECT_STREQ(a.data[2].data, "alpha, long enough to own its buffer");
  EXPECT_STREQ(a.data[1].data, "beta");
  EXPECT_EQ(a.data[3].length, 0u);  // unused slots are default Strings
}

TEST(GrowableArrayElements, NestedListsMoveWithTheirBlocks) {
  GrowableArray<GrowableArray<int32_t>> outer(1, 1);
  for (int32_t n = 0; n < 3; ++n) {
    GrowableArray<int32_t> inner(8, 8);
    inner.append(n);
    outer.append(std::move(inner));
    EXPECT_EQ(inner.data, nullptr);
  }
  ASSERT_EQ(outer.count, 3);
  for (int32_t n = 0; n < 3; ++n) {
    EXPECT_EQ(outer.data[n].data[0], n);
    EXPECT_EQ(outer.data[n].step, 8);
  }
}

TEST(GrowableArrayElements, CopyFromAndRelease) {
  GrowableArray<String> source;
  source.append("one");
  source.append("two");
  GrowableArray<String> copy(128, 4);
  copy.copy_from(source, source.capacity);
  EXPECT_EQ(copy.count, 2);
  EXPECT_EQ(copy.capacity, 640);  // room for 512 asked from a minimum of 4
  EXPECT_NE(copy.data[1].data, source.data[1].data);
  EXPECT_STREQ(copy.data[1].data, "two");
  copy.copy_from(copy, 0);
  EXPECT_EQ(copy.count, 2);
  copy.release();
  EXPECT_EQ(copy.data, nullptr);
  EXPECT_EQ(copy.count, 0);
  EXPECT_EQ(copy.capacity, 0);
  EXPECT_EQ(copy.step, 128);
  EXPECT_EQ(copy.minimum, 4);
}

// A list its input lengthens grows past its minimum by at least a quarter
// of its capacity in whole steps: the rule's own capacities while a quarter
// is less than two steps, then fewer, larger blocks.
TEST(GrowableArrayCapacity, LengtheningListsGrowByAQuarter) {
  struct Case {
    int32_t capacity, n, grown;
  };
  for (const Case c : {Case{0, 1, 512}, {512, 512, 512}, {512, 513, 640}, {640, 640, 768}, {896, 896, 1024},
                       {1024, 1024, 1280}, {4096, 4097, 5120}, {0, 5000, 5120}}) {
    EXPECT_EQ(growable_capacity(c.n, c.capacity, 128, 512, Growth::lengthening), c.grown) << c.capacity << ", " << c.n;
  }
  EXPECT_EQ(growable_capacity(1024, 1024, 128, 512), 1152);  // by the rule
  EXPECT_EQ(growable_capacity(100, 100, 1, 1, Growth::lengthening), 125);
  EXPECT_EQ(growable_capacity(99, 100, 1, 1, Growth::lengthening), 100);  // room already
}

// Counts how often elements are moved and copied.
struct Counted {
  static inline int64_t moves = 0;
  static inline int64_t copies = 0;
  int32_t value = 0;
  Counted() = default;
  explicit Counted(int32_t v) : value(v) {}
  Counted(const Counted& other) : value(other.value) { ++copies; }
  Counted(Counted&& other) noexcept : value(other.value) { ++moves; }
  Counted& operator=(const Counted& other) {
    value = other.value;
    ++copies;
    return *this;
  }
  Counted& operator=(Counted&& other) noexcept {
    value = other.value;
    ++moves;
    return *this;
  }
};

// Appended one at a time, n elements of a list that moves them one by one
// cost a number of moves in proportion to n, and never a copy.
TEST(GrowableArrayElements, LengtheningMovesEachElementAFewTimes) {
  constexpr int32_t N = 100000;
  GrowableArray<Counted> a;
  Counted::moves = Counted::copies = 0;
  for (int32_t n = 0; n < N; ++n) a.append(Counted(n), Growth::lengthening);
  // Two moves an append (into the list through its parameter), and the
  // blocks' moves: fewer than 5 n in all.
  EXPECT_LE(Counted::moves, 2 * int64_t{N} + 5 * int64_t{N});
  EXPECT_EQ(Counted::copies, 0);
  ASSERT_EQ(a.count, N);
  for (int32_t n = 0; n < N; ++n) ASSERT_EQ(a.data[n].value, n);
}

// The fallible forms leave the list as it was when the block cannot be had;
// the ending ones are built on them.
TEST(GrowableArrayElements, RefusedGrowthLeavesTheList) {
  GrowableArray<int32_t> numbers(4, 4);
  for (int32_t n = 0; n < 4; ++n) numbers.append(n);
  GrowableArray<String> strings(2, 2);
  strings.append("kept");
  const int32_t* block = numbers.data;
  allocation_log.fail_next = true;
  EXPECT_FALSE(numbers.try_append(9));
  allocation_log.fail_next = true;
  EXPECT_FALSE(strings.try_reserve(5));
  EXPECT_FALSE(numbers.try_reserve(INT32_MAX));
  EXPECT_EQ(numbers.data, block);
  EXPECT_EQ(numbers.count, 4);
  EXPECT_EQ(numbers.capacity, 4);
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(numbers.data[n], n);
  EXPECT_EQ(strings.count, 1);
  EXPECT_EQ(strings.capacity, 2);
  EXPECT_STREQ(strings.data[0].data, "kept");
  EXPECT_TRUE(numbers.try_append(9, Growth::lengthening));
  EXPECT_EQ(numbers.data[4], 9);
}

TEST(GrowableArrayDeathTest, BlockThatCannotBeHadIsError7) {
  GrowableArray<int32_t> a;
  EXPECT_FATAL_ERROR(a.reserve(2147483647), 7);
  EXPECT_FATAL_ERROR(
      {
        allocation_log.fail_next = true;
        a.reserve(1);
      },
      7);
  // Elements moved one by one take their block another way.
  GrowableArray<String> strings;
  EXPECT_FATAL_ERROR(
      {
        allocation_log.fail_next = true;
        strings.reserve(1);
      },
      7);
}

}  // namespace
