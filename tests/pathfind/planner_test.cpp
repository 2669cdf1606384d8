// The planner and its A* search on small hand-made grids.
#include "pathfind/planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "tests/runtime/core/counting_allocator.h"

namespace {

using Cells = std::vector<std::pair<int32_t, int32_t>>;

// A grid and the parameters that plan over it.
struct Grid {
  std::vector<double> costs;
  PlannerParams params = {};
  Grid(int32_t width, int32_t height, std::vector<double> cells, int32_t sx, int32_t sy, int32_t gx, int32_t gy,
       float weight = 0.5f)
      : costs(std::move(cells)) {
    params.start_x = sx;
    params.start_y = sy;
    params.goal_x = gx;
    params.goal_y = gy;
    params.hash_bits = 8;
    params.weight = weight;
    params.width = width;
    params.height = height;
    params.grid = costs.data();
  }
};

// The result's chain from the goal back to the start.
Cells chain(const Planner& planner) {
  Cells out;
  for (const Node* n = planner.result; n != nullptr; n = n->parent) out.emplace_back(n->x, n->y);
  return out;
}

TEST(Planner, FindsTheCheapestPathAlongAStraightRow) {
  Grid grid(3, 1, {7, 7, 7}, 0, 0, 2, 0);
  AStarPlanner planner;
  ASSERT_EQ(planner.setup(grid.params), 1);
  EXPECT_EQ(planner.path_cost(), -1.0f);
  EXPECT_EQ(planner.path_length(), 0);
  planner.begin();
  EXPECT_EQ(planner.finished, 0);
  EXPECT_EQ(planner.search(), 1);
  EXPECT_EQ(planner.finished, 1);
  EXPECT_EQ(chain(planner), (Cells{{2, 0}, {1, 0}, {0, 0}}));
  EXPECT_EQ(planner.path_cost(), 4.0f);
  EXPECT_EQ(planner.path_length(), 3);

  // The same set-up searched again after a reset gives the same path.
  planner.reset();
  EXPECT_EQ(planner.result, nullptr);
  EXPECT_EQ(planner.open_count() + planner.closed_count(), 0);
  EXPECT_EQ(planner.pool.used, 0);
  planner.begin();
  planner.search();
  EXPECT_EQ(chain(planner), (Cells{{2, 0}, {1, 0}, {0, 0}}));
}

TEST(Planner, NormalisesCostsToTheLargest) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> costs;
    std::vector<float> normalised;
  };
  const Case cases[] = {
      {{5, 10, 20, 0, -3, -inf}, {1.25f, 1.5f, 2.0f, -1.0f, -1.0f, -1.0f}},
      // Not a number is blocked; an infinite cost is the largest and the rest
      // cost 1.
      {{nan, 3, inf, 0.5, inf, -0.0}, {-1.0f, 1.0f, 2.0f, 1.0f, 2.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    Grid grid(3, 2, c.costs, 0, 0, 2, 1);
    AStarPlanner planner;
    ASSERT_EQ(planner.setup(grid.params), 1);
    EXPECT_EQ(std::vector<float>(planner.cost_grid, planner.cost_grid + 6), c.normalised);
  }
}

TEST(Planner, DiagonalStepsCostTheFactorOnlyWhenAsked) {
  for (const uint8_t sqrt2 : {0, 1}) {
    Grid grid(2, 2, {1, 1, 1, 1}, 0, 0, 1, 1);
    grid.params.diagonal_moves = 1;
    grid.params.diagonal_cost_sqrt2 = sqrt2;
    AStarPlanner planner;
    ASSERT_EQ(planner.setup(grid.params), 1);
    planner.begin();
    planner.search();
    EXPECT_EQ(chain(planner), (Cells{{1, 1}, {0, 0}}));
    EXPECT_EQ(planner.path_cost(), sqrt2 ? 1.414213657379150390625f * 2.0f : 2.0f);
  }
}

TEST(Planner, RefusedSetupsChangeNothing) {
  Grid good(3, 2, {1, 1, 1, 1, 1, 1}, 0, 0, 2, 1);
  AStarPlanner planner;
  ASSERT_EQ(planner.setup(good.params), 1);
  float* const cost_grid = planner.cost_grid;

  const auto refused = [&](auto change) {
    PlannerParams p = good.params;
    change(p);
    return p;
  };
  const PlannerParams cases[] = {
      refused([](PlannerParams& p) { p.start_x = -1; }),
      refused([](PlannerParams& p) { p.start_y = 2; }),
      refused([](PlannerParams& p) { p.goal_x = 3; }),
      refused([](PlannerParams& p) { p.goal_y = -1; }),
      refused([](PlannerParams& p) { p.goal_x = 0, p.goal_y = 0; }),
      refused([](PlannerParams& p) { p.height = 0; }),
      refused([](PlannerParams& p) { p.width = 65536, p.height = 32768; }),  // 2^31 cells
      refused([](PlannerParams& p) { p.pool_size = -1; }),
      refused([](PlannerParams& p) { p.open_capacity = -1; }),
      refused([](PlannerParams& p) { p.grid = nullptr; }),
  };
  for (const PlannerParams& p : cases) {
    EXPECT_EQ(planner.setup(p), 0);
    EXPECT_EQ(planner.cost_grid, cost_grid);
    EXPECT_EQ(planner.params.width, 3);
  }
  planner.begin();
  planner.search();
  EXPECT_EQ(planner.path_length(), 4);
}

TEST(Planner, SearchesFindNothingUntilASetupSucceeds) {
  Grid good(3, 1, {1, 1, 1}, 0, 0, 2, 0);
  Grid blocked(3, 1, {0, -1, 0}, 0, 0, 2, 0);
  AStarPlanner planner;
  planner.begin();
  EXPECT_EQ(planner.search(), 1);
  EXPECT_EQ(planner.result, nullptr);

  ASSERT_EQ(planner.setup(good.params), 1);
  planner.begin();
  planner.search();  // left unreset: the next set-up must cope
  ASSERT_EQ(planner.setup(blocked.params), 0);
  planner.begin();
  planner.search();
  EXPECT_EQ(planner.result, nullptr);
  EXPECT_EQ(planner.path_cost(), -1.0f);
  EXPECT_EQ(planner.path_length(), 0);

  ASSERT_EQ(planner.setup(good.params), 1);
  planner.release_grid();
  EXPECT_EQ(planner.cost_grid, nullptr);
  EXPECT_EQ(planner.params.width, 0);
  planner.begin();
  planner.search();
  EXPECT_EQ(planner.result, nullptr);
}

// Every allocation of a set-up failing in turn: the set-up answers 0, a search
// finds nothing, and the next set-up works.
TEST(Planner, SetupAnswersZeroWhenAnyAllocationFails) {
  Grid grid(3, 2, {1, 9, 1, 1, 1, 1}, 0, 0, 2, 0);
  AStarPlanner planner;
  const int64_t before = allocation_log.count;
  ASSERT_EQ(planner.setup(grid.params), 1);
  const int64_t allocations = allocation_log.count - before;
  // The normalised grid, the pool's pointers and its one block of nodes, the
  // open list's two stores and its entry orders, and the buckets, however
  // many cells there are.
  EXPECT_EQ(allocations, 7);
  {
    Grid larger(64, 64, std::vector<double>(64 * 64, 1.0), 0, 0, 63, 63);
    AStarPlanner other;
    const int64_t start = allocation_log.count;
    ASSERT_EQ(other.setup(larger.params), 1);
    EXPECT_EQ(allocation_log.count - start, allocations);
  }
  for (int64_t k = 1; k <= allocations; ++k) {
    SCOPED_TRACE(k);
    allocation_log.fail_in = k;
    EXPECT_EQ(planner.setup(grid.params), 0);
    EXPECT_EQ(allocation_log.fail_in, 0);
    planner.begin();
    planner.search();
    EXPECT_EQ(planner.result, nullptr);
  }
  ASSERT_EQ(planner.setup(grid.params), 1);
  planner.begin();
  planner.search();
  EXPECT_EQ(chain(planner), (Cells{{2, 0}, {1, 0}, {0, 0}}));
}

TEST(Planner, WalkAlongParentsStopsAtTheCellCount) {
  Grid grid(3, 1, {1, 1, 1}, 0, 0, 2, 0);
  AStarPlanner planner;
  ASSERT_EQ(planner.setup(grid.params), 1);
  Node loop = {nullptr, 1, 0, 0.0f, 0.0f, nullptr};
  loop.parent = &loop;
  planner.result = &loop;
  EXPECT_EQ(planner.path_length(), 0);
  planner.result = nullptr;
}

// A weight applied backwards would make greedy search the slow one.
TEST(Planner, GreedySearchExpandsFarFewerCellsThanUniformCost) {
  Grid grid(64, 64, std::vector<double>(64 * 64, 1.0), 3, 5, 60, 58);
  int32_t closed[2];
  for (const float weight : {0.0f, 1.0f}) {
    grid.params.weight = weight;
    AStarPlanner planner;
    ASSERT_EQ(planner.setup(grid.params), 1);
    planner.begin();
    planner.search();
    EXPECT_EQ(planner.path_length(), 57 + 53 + 1);
    closed[weight == 1.0f] = planner.closed_count();
  }
  EXPECT_GT(closed[0], 3000);
  EXPECT_LT(closed[1] * 10, closed[0]);
}

}  // namespace
