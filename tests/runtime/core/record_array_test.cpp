/*
 * Tests the array of records, which holds its elements in a heap block and shares its index rules
 * across up to four dimensions. Dimensioning shapes and clears the array, resizing and appending
 * move elements into a new block, and copy_element shifts records within the current one. The
 * shared allocation log shows when a new block is taken, and fatal errors 7, 8 and 9 stand for a
 * block that cannot be had, an append to the wrong shape and a bad index.
 */
#include "runtime/core/record_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_allocator.h"
#include "fatal_error_expect.h"
#include "game/game_records.h"
#include "runtime/core/string_type.h"

namespace {

struct Sizes {
  int32_t s1, s2, s3, s4;
};

// Gives the three fields different values derived from x, so a field that is lost or swapped in a
// copy shows up.
PadRecord pad(float x) { return PadRecord{x, x + 0.5f, x + 0.25f}; }

bool is_zero(const PadRecord& p) { return p.x == 0.0f && p.y == 0.0f && p.colour == 0.0f; }

// Reads along the first dimension only, which suits the one-dimensional arrays it is used on.
std::vector<std::string> texts(const RecordArray<String>& a) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < a.size1; ++i) out.emplace_back(a.data[i].data);
  return out;
}

// One array dimensioned again and again: each step gives the capacity of the
// rule and takes a new block only when size1 < 1 or the rule outgrows the block.
TEST(RecordArrayCapacity, DimensionSequence) {
  struct Step {
    Sizes sizes;
    int32_t capacity, dims;
    bool new_block;
  };
  // Capacity is the next multiple of 64 strictly above the element count: 63 gives 64, 64 gives
  // 128, 10 by 20 is 200 and gives 256. The number of dimensions is the position of the last size
  // that is not 0, so 4,0,3 counts as 3 and 3,-2 as 2.
  const Step steps[] = {
      {{0, 0, 0, 0}, 64, 0, true},    {{10, 0, 0, 0}, 64, 1, false},  {{63, 0, 0, 0}, 64, 1, false},
      {{64, 0, 0, 0}, 128, 1, true},  {{200, 0, 0, 0}, 256, 1, true}, {{10, 20, 0, 0}, 256, 2, false},
      {{4, 0, 3, 0}, 256, 3, false},  {{1, 1, 1, 2}, 256, 4, false},  {{-5, 0, 0, 0}, 64, 0, true},
      {{3, -2, 0, 0}, 64, 2, false},
  };
  RecordArray<PadRecord> a;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "dimension " << step.sizes.s1 << "," << step.sizes.s2 << ","
                                    << step.sizes.s3 << "," << step.sizes.s4);
    // The log is shared and keeps counting, so each step compares against its own starting count.
    const int64_t before = allocation_log.count;
    a.dimension(step.sizes.s1, step.sizes.s2, step.sizes.s3, step.sizes.s4);
    EXPECT_EQ(a.capacity, step.capacity);
    EXPECT_EQ(a.dims, step.dims);
    EXPECT_EQ(allocation_log.count - before, step.new_block ? 1 : 0);
    if (step.new_block) {
      EXPECT_EQ(allocation_log.last_size, step.capacity * sizeof(PadRecord));
    }
    // A negative first size is stored as 0.
    EXPECT_EQ(a.size1, step.sizes.s1 > 0 ? step.sizes.s1 : 0);
  }
}

TEST(RecordArrayShape, StridesAreProductsOfTheSizesAsPassed) {
  RecordArray<PadRecord> a;
  a.dimension(3, 4, 5, 6);
  EXPECT_EQ(a.stride1, 3);
  EXPECT_EQ(a.stride2, 12);
  EXPECT_EQ(a.stride3, 60);
  a.dimension(7);
  EXPECT_EQ(a.stride1, 7);
  // An absent second size is 0 and enters the product as it is: 7 * 0 = 0.
  EXPECT_EQ(a.stride2, 0);
  EXPECT_EQ(a.stride3, 0);
}

TEST(RecordArrayDimension, ReusedBlockClearsOnlyUpToTheNewCapacity) {
  RecordArray<String> a;
  a.dimension(100);
  *a.element_at(90) = "kept";
  *a.element_at(5) = "cleared";
  // Ten elements call for a capacity of 64, so only places 0 .. 63 of the kept block of 128 are
  // cleared.
  a.dimension(10);
  EXPECT_EQ(a.capacity, 128);
  EXPECT_EQ(a.data[5].length, 0u);
  EXPECT_EQ(a.data[5].data, string_shared_empty);
  EXPECT_STREQ(a.data[90].data, "kept");  // out of reach, still held
  EXPECT_FATAL_ERROR(a.element_at(90), 9);
}

TEST(RecordArrayIndex, NegativeFirstIndexCountsFromTheEndOnce) {
  RecordArray<PadRecord> a;
  a.dimension(5);
  EXPECT_EQ(a.element_at(-1), a.data + 4);
  EXPECT_EQ(a.element_at(-5), a.data + 0);
  a.dimension(3, 4);
  // Offset 2 + 3 * 3 = 11; a first index of -1 becomes 2 and lands on the same element.
  EXPECT_EQ(a.element_at(2, 3), a.data + 11);
  EXPECT_EQ(a.element_at(-1, 3), a.data + 11);
}

TEST(RecordArrayIndexDeathTest, OutOfRangeIsError9) {
  struct Case {
    Sizes sizes;
    int32_t i, j;
  };
  // -6 becomes -1 after the size 5 is added and is still out of range. A second size of -2 leaves
  // no valid index, not even 0.
  const Case cases[] = {
      {{5, 0, 0, 0}, -6, 0}, {{5, 0, 0, 0}, 5, 0},  {{3, 4, 0, 0}, 0, 4},
      {{3, 4, 0, 0}, 0, -1}, {{0, 0, 0, 0}, 0, 0},  {{5, 0, 0, 0}, 0, 1},  // an absent dimension takes index 0 only
      {{3, -2, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.i << "," << c.j << " in " << c.sizes.s1 << "," << c.sizes.s2);
    RecordArray<PadRecord> a;
    a.dimension(c.sizes.s1, c.sizes.s2, c.sizes.s3, c.sizes.s4);
    EXPECT_FATAL_ERROR(a.element_at(c.i, c.j), 9);
  }
  RecordArray<PadRecord> fresh;
  EXPECT_FATAL_ERROR(fresh.element_at(0), 9);
}

TEST(RecordArrayResize, KeepsTheCommonFirstTwoIndices) {
  RecordArray<PadRecord> a;
  a.dimension(3, 4);
  for (int32_t j = 0; j < 4; ++j)
    for (int32_t i = 0; i < 3; ++i) *a.element_at(i, j) = pad(static_cast<float>(10 * i + j + 1));
  const int64_t before = allocation_log.count;
  a.resize(5, 2);
  EXPECT_EQ(allocation_log.count - before, 1);
  EXPECT_EQ(a.dims, 2);
  for (int32_t j = 0; j < 2; ++j) {
    for (int32_t i = 0; i < 5; ++i) {
      const PadRecord& e = *a.element_at(i, j);
      // Rows 0 .. 2 existed before and keep their values; rows 3 and 4 are new and must be zero,
      // whatever their column.
      if (i < 3) {
        EXPECT_EQ(e.x, static_cast<float>(10 * i + j + 1)) << i << "," << j;
        EXPECT_EQ(e.colour, pad(e.x).colour);
      } else {
        EXPECT_TRUE(is_zero(e)) << i << "," << j;
      }
    }
  }
}

TEST(RecordArrayResize, ThirdIndexIsNotCarriedOver) {
  RecordArray<PadRecord> a;
  a.dimension(2, 2, 2);
  for (int32_t n = 0; n < 8; ++n) a.data[n] = pad(static_cast<float>(n + 1));
  a.resize(2, 2, 2);
  // With two by two elements per layer, places 0 .. 3 have third index 0 and survive. Places 4 ..
  // 7 have third index 1 and come back zeroed, although the shape is the same.
  for (int32_t n = 0; n < 8; ++n) EXPECT_EQ(is_zero(a.data[n]), n >= 4) << n;
}

TEST(RecordArrayResize, EmptyingKeepsTheBlockThenAppendStartsOver) {
  RecordArray<String> a;
  a.append("x");
  a.append("y");
  // Remembered to show that shrinking to nothing keeps the same block, not merely one of equal
  // capacity.
  String* block = a.data;
  a.resize(0);
  EXPECT_EQ(a.dims, 0);
  EXPECT_EQ(a.size1, 0);
  EXPECT_EQ(a.data, block);
  EXPECT_EQ(a.capacity, 64);
  a.append("z");
  EXPECT_EQ(texts(a), (std::vector<std::string>{"z"}));
}

TEST(RecordArrayAppend, AddsAtTheEndWithANewBlockEachTime) {
  RecordArray<PadRecord> a;
  for (int32_t n = 0; n < 70; ++n) {
    const int64_t before = allocation_log.count;
    a.append(pad(static_cast<float>(n)));
    // A new block is taken even when the old one has room, so a pointer into the array does not
    // stay valid across an append.
    EXPECT_EQ(allocation_log.count - before, 1);
  }
  EXPECT_EQ(a.size1, 70);
  // 70 elements pass the first 64 places, and the rule gives 128.
  EXPECT_EQ(a.capacity, 128);
  for (int32_t n = 0; n < 70; ++n) EXPECT_EQ(a.data[n].y, pad(static_cast<float>(n)).y);
}

// The value lies inside the block that the append replaces.
TEST(RecordArrayAppend, SourceInsideTheArray) {
  RecordArray<String> a;
  a.append("first text, long enough to own a buffer");
  a.append("b");
  // The argument refers to an element of the old block, so its text must be copied before that
  // block is released. The next call repeats this with the element just added.
  a.append(*a.element_at(0));
  a.append(*a.element_at(-1));
  EXPECT_EQ(texts(a), (std::vector<std::string>{"first text, long enough to own a buffer", "b",
                                                 "first text, long enough to own a buffer",
                                                 "first text, long enough to own a buffer"}));
  RecordArray<SliderRecord> s;
  // The same holds for records of plain numbers, where a late read would give wrong values without
  // any sign of it.
  s.append(SliderRecord{1, 2, 5, 1, 2, 0, 3});
  s.append(s.data[0]);
  EXPECT_EQ(s.data[1].direction, 3.0f);
  EXPECT_EQ(s.data[1].kind, 5.0f);
}

TEST(RecordArrayAppendDeathTest, TwoDimensionalArrayIsError8) {
  RecordArray<PadRecord> a;
  // Appending needs a single dimension, because with two there is no one end to add to.
  a.dimension(3, 2);
  EXPECT_FATAL_ERROR(a.append(pad(1)), 8);
}

TEST(RecordArrayCopyElement, CopiesEverySecondIndex) {
  RecordArray<TitleBlock> a;
  a.dimension(3, 4);
  for (int32_t n = 0; n < 12; ++n) a.data[n] = TitleBlock{static_cast<float>(n), 1, 201, 3, 40};
  // The arguments are target, then source. Record 2 goes over record 0 in each of the four
  // columns, so x becomes 2 + 3 * j there, while row 1 stays as it was.
  a.copy_element(0, 2, TitleBlock::assign);
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(a.element_at(0, j)->x, static_cast<float>(2 + 3 * j));
    EXPECT_EQ(a.element_at(1, j)->x, static_cast<float>(1 + 3 * j));
  }
}

// The caller's removal: shift the later elements down one, then shrink.
TEST(RecordArrayCopyElement, RemovalOfTheLastAndOfTheFirst) {
  RecordArray<StarParticle> a;
  for (float x : {1.0f, 2.0f, 3.0f}) a.append(StarParticle{x, 0, 2, 1, 0, 5});
  // With three elements -3 means 0 and -2 means 1. Going upwards matters: each record must be read
  // before the next step overwrites it.
  a.copy_element(-3, -2, StarParticle::assign);  // element 0 := element 1, negatives once from the end
  a.copy_element(1, 2, StarParticle::assign);
  // The last step of such a loop can name the same element twice, and the record must survive
  // that.
  a.copy_element(2, 2, StarParticle::assign);  // onto itself
  // After the shift the contents are 2, 3, 3, and dropping the last one leaves 2, 3.
  a.resize(a.size1 - 1);
  ASSERT_EQ(a.size1, 2);
  EXPECT_EQ(a.data[0].x, 2.0f);
  EXPECT_EQ(a.data[1].x, 3.0f);
}

TEST(RecordArrayCopyElementDeathTest, OutOfRangeIsError9) {
  RecordArray<PadRecord> a;
  a.dimension(3);
  // Source and target are both checked: here the source 3 is past the end, in the next line the
  // target -4 stays negative after adding 3.
  EXPECT_FATAL_ERROR(a.copy_element(0, 3, PadRecord::assign), 9);
  EXPECT_FATAL_ERROR(a.copy_element(-4, 0, PadRecord::assign), 9);
  RecordArray<PadRecord> fresh;
  EXPECT_FATAL_ERROR(fresh.copy_element(0, 0, PadRecord::assign), 9);
}

TEST(RecordArrayDeathTest, BlockThatCannotBeHadIsError7) {
  RecordArray<PadRecord> a;
  EXPECT_FATAL_ERROR(a.dimension(65536, 65536), 7);  // 2^32 elements, must not wrap
  EXPECT_FATAL_ERROR(a.dimension(2147483647), 7);    // capacity past INT32_MAX
  // 46341 squared is 2147488281, just above INT32_MAX, so a 32-bit product would already go wrong
  // at the second factor.
  EXPECT_FATAL_ERROR(a.dimension(46341, 46341, 46341, 46341), 7);
  EXPECT_FATAL_ERROR(
      {
        allocation_log.fail_next = true;
        a.dimension(10);
      },
      7);
}

}  // namespace
