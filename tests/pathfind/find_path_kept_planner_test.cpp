// find_path's planner kept between calls: whatever the calls before it left,
// a call answers as one on a new planner, and one that cannot have its memory
// answers 0 and leaves the result as it was; find_path_release gives the
// memory back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "pathfind/find_path.h"
#include "runtime/core/end_program.h"
#include "tests/runtime/core/counting_allocator.h"

namespace {

struct Call {
  int32_t width, height;
  float weight;
};

// Random costs, a sixth of the cells blocked but for the top row and the
// last column; the calls go from one corner to the other.
NumberArray<float> grid_for(const Call& call, uint32_t seed) {
  std::mt19937 random(seed);
  NumberArray<float> costs;
  costs.dimension(call.width, call.height);
  for (int32_t i = 0; i < call.width * call.height; ++i) {
    const bool open = i < call.width || i % call.width == call.width - 1;
    costs.data[i] = !open && random() % 6 == 0 ? 0.0f : static_cast<float>(1 + random() % 100);
  }
  return costs;
}

struct Answer {
  int32_t n;
  std::vector<float> rows;
  bool operator==(const Answer&) const = default;
};

Answer call_on(const NumberArray<float>& costs, const Call& call) {
  NumberArray<float> result;
  const int32_t n = find_path(costs, result, call.weight, 0, 0, call.width - 1, call.height - 1);
  return {n, std::vector<float>(result.data, result.data + 2 * n)};
}

// The calls in this order, each after the one before it: the same size, one
// of another width, smaller, far smaller, larger, and back.
const Call calls[] = {{24, 24, 0.5f}, {24, 24, 1.0f}, {32, 18, 0.5f}, {20, 20, 0.0f},
                      {6, 5, 0.5f},   {40, 33, 0.75f}, {24, 24, 0.5f}};

std::vector<Answer> fresh_answers() {
  std::vector<Answer> answers;
  for (size_t i = 0; i < std::size(calls); ++i) {
    find_path_release();
    answers.push_back(call_on(grid_for(calls[i], static_cast<uint32_t>(i)), calls[i]));
    EXPECT_GT(answers.back().n, 0) << "call " << i;
  }
  return answers;
}

// Where the result was before the call: large enough for any path here (its
// rows take no new block), in the array's own buffer, and in a block too
// small for the rows. What a refusal must leave as it was.
struct ResultShape {
  int32_t size1, size2;
};
const ResultShape result_shapes[] = {{1000, 3}, {3, 5}, {20, 4}};

NumberArray<float> filled(const ResultShape& shape) {
  NumberArray<float> result;
  result.dimension(shape.size1, shape.size2);
  for (int32_t i = 0; i < shape.size1 * shape.size2; ++i) result.data[i] = static_cast<float>(i + 1);
  return result;
}

bool as_filled(const NumberArray<float>& result, const ResultShape& shape) {
  const NumberArray<float> before = filled(shape);
  return result.dims == before.dims && result.size1 == before.size1 && result.size2 == before.size2 &&
         std::equal(before.data, before.data + before.size1 * before.size2, result.data);
}

TEST(FindPathKeptPlanner, EachCallAnswersAsOnANewPlannerAfterAnyFailedOne) {
  const std::vector<Answer> expected = fresh_answers();
  // A refused allocation must never end the program.
  shutdown_handler = [] {
    std::fprintf(stderr, "find_path ended the program: a call that cannot have its memory answers 0 and leaves "
                         "the result as it was\n");
    std::_Exit(1);
  };
  for (size_t i = 1; i < std::size(calls); ++i) {
    const NumberArray<float> before = grid_for(calls[i - 1], static_cast<uint32_t>(i - 1));
    const NumberArray<float> costs = grid_for(calls[i], static_cast<uint32_t>(i));
    for (const ResultShape& shape : result_shapes) {
      SCOPED_TRACE(testing::Message() << "call " << i << " after call " << i - 1 << ", result [" << shape.size1
                                      << "][" << shape.size2 << "]");
      for (int64_t k = 1;; ++k) {
        call_on(before, calls[i - 1]);
        NumberArray<float> result = filled(shape);
        allocation_log.fail_in = k;
        const int32_t n =
            find_path(costs, result, calls[i].weight, 0, 0, calls[i].width - 1, calls[i].height - 1);
        if (allocation_log.fail_in != 0) {  // nothing refused
          allocation_log.fail_in = 0;
          break;
        }
        // Refused: the answer is 0 and the result as it was, or the right one.
        if (n == 0) {
          EXPECT_TRUE(as_filled(result, shape)) << "allocation " << k << " refused";
        } else {
          EXPECT_EQ((Answer{n, std::vector<float>(result.data, result.data + 2 * n)}), expected[i])
              << "allocation " << k << " refused";
        }
        EXPECT_EQ(call_on(costs, calls[i]), expected[i]) << "after allocation " << k << " was refused";
      }
    }
    call_on(before, calls[i - 1]);
    EXPECT_EQ(call_on(costs, calls[i]), expected[i]);
  }
  shutdown_handler = nullptr;
}

// What a thread keeps is what the README says: 76 bytes a cell of the last
// grid searched on a 64-bit machine, 56 on a 32-bit one, and the 256 buckets.
// A call of the same size allocates nothing; after find_path_release the
// next call has its blocks anew.
TEST(FindPathKeptPlanner, KeepsItsBytesACellAndAllocatesNothingForTheSameSize) {
  const NumberArray<float> costs = grid_for(calls[0], 0);
  const int64_t cells = 24 * 24, per_cell = sizeof(void*) == 8 ? 76 : 56;
  NumberArray<float> result;
  result.dimension(24 * 24, 2);
  find_path_release();
  const int64_t bytes = allocation_log.bytes;
  find_path(costs, result, 0.5f, 0, 0, 23, 23);
  EXPECT_EQ(allocation_log.bytes - bytes, per_cell * cells + 256 * static_cast<int64_t>(sizeof(void*)) +
                                              static_cast<int64_t>(sizeof(void*)))  // the planner's first bucket
      << "bytes a new thread's planner takes";
  const int64_t before = allocation_log.count;
  find_path(costs, result, 0.5f, 0, 0, 23, 23);
  EXPECT_EQ(allocation_log.count - before, 0);
}

}  // namespace
