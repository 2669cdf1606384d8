// The path-finding command: refusals, the answers it gives and the rows it
// writes.
#include "pathfind/find_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Cells = std::vector<std::pair<int32_t, int32_t>>;

// A [width][height] cost array; costs are given row by row.
NumberArray<float> cost_array(int32_t width, int32_t height, const std::vector<float>& costs) {
  NumberArray<float> a;
  a.dimension(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) *a.element_at(x, y) = costs[static_cast<size_t>(y * width + x)];
  }
  return a;
}

Cells rows(const NumberArray<float>& result) {
  Cells out;
  for (int32_t i = 0; i < result.size1; ++i) {
    out.emplace_back(static_cast<int32_t>(*result.element_at(i, 0)), static_cast<int32_t>(*result.element_at(i, 1)));
  }
  return out;
}

// A result array holding something a refusal must leave alone.
NumberArray<float> filled_result() {
  NumberArray<float> r;
  r.dimension(3, 5);
  for (int32_t i = 0; i < 15; ++i) r.data[i] = static_cast<float>(i + 1);
  return r;
}

TEST(FindPath, RefusalsLeaveTheResultUntouched) {
  const NumberArray<float> grid = cost_array(3, 2, {1, 1, 1, 1, 1, 1});
  struct Case {
    const char* what;
    NumberArray<float> costs;
    int32_t sx, sy, gx, gy;
  };
  NumberArray<float> one_row;
  one_row.dimension(6);
  for (int32_t i = 0; i < 6; ++i) *one_row.element_at(i) = 1.0f;
  const Case cases[] = {
      {"start equal to goal", grid, 1, 1, 1, 1},
      {"start left of the grid", grid, -1, 0, 2, 1},
      {"start below the last row", grid, 0, 2, 2, 1},
      {"goal right of the grid", grid, 0, 0, 3, 1},
      {"goal above the grid", grid, 0, 0, 2, -1},
      {"no passable cost", cost_array(3, 2, {0, -1, 0, -5, 0, std::nanf("")}), 0, 0, 2, 1},
      {"one-dimensional costs", one_row, 0, 0, 2, 0},
      {"no costs at all", NumberArray<float>(), 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    NumberArray<float> result = filled_result();
    EXPECT_EQ(find_path(c.costs, result, 0.5f, c.sx, c.sy, c.gx, c.gy), 0) << c.what;
    const NumberArray<float> expected = filled_result();
    EXPECT_EQ(result.size1, 3) << c.what;
    EXPECT_EQ(result.size2, 5) << c.what;
    EXPECT_EQ(std::vector<float>(result.data, result.data + 15), std::vector<float>(expected.data, expected.data + 15))
        << c.what;
  }
}

TEST(FindPath, AnswersThePathItWrites) {
  struct Case {
    const char* what;
    int32_t width, height;
    std::vector<float> costs;
    int32_t sx, sy, gx, gy;
    Cells path;
  };
  const Case cases[] = {
      {"side by side", 2, 1, {1, 1}, 1, 0, 0, 0, {{1, 0}, {0, 0}}},
      {"one below the other", 1, 2, {5, 5}, 0, 0, 0, 1, {{0, 0}, {0, 1}}},
      // Straight through the dear cell: 2.0 + 1.1 beats 4 x 1.1 round it.
      {"dear cell crossed", 3, 2, {1, 10, 1, 1, 1, 1}, 0, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}},
      {"blocked start", 3, 1, {0, 1, 1}, 0, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}},
      {"round a wall", 3, 3, {1, 0, 1, 1, 0, 1, 1, 1, 1}, 0, 0, 2, 0,
       {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}}},
  };
  for (const Case& c : cases) {
    NumberArray<float> result = filled_result();
    EXPECT_EQ(find_path(cost_array(c.width, c.height, c.costs), result, 0.5f, c.sx, c.sy, c.gx, c.gy),
              static_cast<int32_t>(c.path.size()))
        << c.what;
    EXPECT_EQ(rows(result), c.path) << c.what;
    EXPECT_EQ(result.size2, 2) << c.what;
  }
}

TEST(FindPath, NoPathLeavesAResultWithoutElements) {
  struct Case {
    const char* what;
    std::vector<float> costs;
  };
  const Case cases[] = {
      {"goal blocked", {1, 1, 1, 1, 1, 0}},
      {"goal costs below 0", {1, 1, 1, 1, 1, -2}},
      {"goal walled in", {1, 1, 0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    NumberArray<float> result = filled_result();
    EXPECT_EQ(find_path(cost_array(3, 2, c.costs), result, 0.5f, 0, 0, 2, 1), 0) << c.what;
    EXPECT_EQ(result.size1, 0) << c.what;
    EXPECT_EQ(result.dims, 0) << c.what;
  }
}

TEST(FindPath, OpenGridGivesManhattanStepsPlusOne) {
  NumberArray<float> result;
  const NumberArray<float> grid = cost_array(12, 9, std::vector<float>(12 * 9, 3.0f));
  ASSERT_EQ(find_path(grid, result, 0.5f, 10, 1, 2, 7), 8 + 6 + 1);
  const Cells path = rows(result);
  EXPECT_EQ(path.front(), std::make_pair(10, 1));
  EXPECT_EQ(path.back(), std::make_pair(2, 7));
  for (size_t i = 1; i < path.size(); ++i) {
    EXPECT_EQ(std::abs(path[i].first - path[i - 1].first) + std::abs(path[i].second - path[i - 1].second), 1) << i;
  }
}

// A 24 x 24 grid of random costs and blocks on which the weights give
// different paths.
NumberArray<float> random_grid(uint32_t seed, float scale = 1.0f) {
  std::mt19937 random(seed);
  std::vector<float> costs(24 * 24);
  for (float& c : costs) c = random() % 6 == 0 ? 0.0f : static_cast<float>(1 + random() % 100) * scale;
  costs[0] = costs.back() = scale;
  return cost_array(24, 24, costs);
}

Cells path_for(const NumberArray<float>& grid, float weight) {
  NumberArray<float> result;
  const int32_t n = find_path(grid, result, weight, 0, 0, 23, 23);
  EXPECT_EQ(n, result.size1);
  return rows(result);
}

TEST(FindPath, WeightsOutsideTheRangeActAsItsEnds) {
  const NumberArray<float> grid = random_grid(7);
  const Cells uniform = path_for(grid, 0.0f), greedy = path_for(grid, 1.0f);
  ASSERT_FALSE(uniform.empty());
  ASSERT_NE(uniform, greedy);
  EXPECT_EQ(path_for(grid, -2.0f), uniform);
  EXPECT_EQ(path_for(grid, -std::numeric_limits<float>::infinity()), uniform);
  EXPECT_EQ(path_for(grid, 3.0f), greedy);
  EXPECT_EQ(path_for(grid, std::nanf("")), greedy);
}

TEST(FindPath, ScalingEveryCostByAPowerOfTwoKeepsThePath) {
  for (const float weight : {0.0f, 0.5f, 1.0f}) {
    const Cells path = path_for(random_grid(11), weight);
    ASSERT_FALSE(path.empty());
    for (const float scale : {0x1p-20f, 0.125f, 2.0f, 0x1p40f}) {
      EXPECT_EQ(path_for(random_grid(11, scale), weight), path) << weight << " " << scale;
    }
  }
}

TEST(FindPath, ResultMayBeTheCostArray) {
  NumberArray<float> grid = random_grid(3);
  const Cells expected = path_for(grid, 0.5f);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(find_path(grid, grid, 0.5f, 0, 0, 23, 23), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(rows(grid), expected);
}

// Threads calling at once, each over grids of other sizes in its own order,
// answer as one thread alone: each keeps a planner of its own.
TEST(FindPath, ThreadsCallingAtOnceAnswerAsOneAlone) {
  const int32_t sides[] = {24, 7, 40, 16};
  std::vector<NumberArray<float>> grids;
  std::vector<Cells> expected;
  for (const int32_t side : sides) {
    // Blocks but on the top row and the last column.
    std::vector<float> costs(static_cast<size_t>(side * side));
    std::mt19937 random(static_cast<uint32_t>(side));
    for (int32_t i = 0; i < side * side; ++i) {
      const bool open = i < side || i % side == side - 1;
      costs[static_cast<size_t>(i)] = !open && random() % 5 == 0 ? 0.0f : static_cast<float>(1 + random() % 50);
    }
    grids.push_back(cost_array(side, side, costs));
    NumberArray<float> result;
    find_path(grids.back(), result, 0.5f, 0, 0, side - 1, side - 1);
    expected.push_back(rows(result));
    ASSERT_FALSE(expected.back().empty()) << side;
  }
  std::vector<int> wrong(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (size_t round = 0; round < 12; ++round) {
        const size_t g = (round + t) % grids.size();
        const int32_t side = sides[g];
        NumberArray<float> result;
        find_path(grids[g], result, 0.5f, 0, 0, side - 1, side - 1);
        if (rows(result) != expected[g]) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

}  // namespace
