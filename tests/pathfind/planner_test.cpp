// The planner and its A* search on small hand-made grids.
#include "pathfind/planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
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

// A grid of random costs, a sixth of its cells blocked but for the top row
// and the last column, from one corner to the other.
Grid random_grid(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<double> costs(static_cast<size_t>(width * height));
  for (size_t i = 0; i < costs.size(); ++i) {
    const bool open = i < static_cast<size_t>(width) || i % static_cast<size_t>(width) == static_cast<size_t>(width - 1);
    costs[i] = !open && random() % 6 == 0 ? 0.0 : static_cast<double>(1 + random() % 100);
  }
  return Grid(width, height, std::move(costs), 0, 0, width - 1, height - 1);
}

// What a search found: its chain and what it closed and left open.
struct Found {
  Cells path;
  float cost;
  int32_t closed, open;
  bool operator==(const Found&) const = default;
};

Found search(AStarPlanner& planner) {
  planner.begin();
  planner.search();
  const Found found{chain(planner), planner.path_cost(), planner.closed_count(), planner.open_count()};
  planner.reset();
  return found;
}

Found fresh_search(const Grid& grid) {
  AStarPlanner planner;
  EXPECT_EQ(planner.setup(grid.params), 1);
  return search(planner);
}

// A planner keeps its blocks from one set-up to the next while they hold
// what the next needs, and not more than twice over. Whatever it kept, and
// whichever allocation of a set-up fails, the set-up answers 0 and leaves the
// planner unready (a search finds nothing), and every set-up that succeeds
// after it answers exactly as a new planner would.
TEST(Planner, AFailedSetupLeavesItUnreadyAndTheNextAnswersAsANewPlanner) {
  struct Case {
    const char* what;
    int32_t width, height;  // the grid the planner kept blocks for
    int32_t next_width, next_height;
    int64_t allocations;  // the blocks the next set-up allocates
  };
  // Allocated anew: the normalised grid, the pool's pointers and its block
  // of nodes, the open list's two stores and its entry orders, and the index;
  // the buckets are kept while their number stays.
  const Case cases[] = {
      {"the same size", 9, 7, 9, 7, 0},
      {"another width, as many cells", 6, 8, 8, 6, 0},
      {"smaller, held not twice over", 9, 7, 6, 6, 0},
      {"a quarter of the size", 18, 14, 9, 7, 7},
      {"larger", 9, 7, 12, 9, 7},
      {"nothing kept", 0, 0, 9, 7, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Grid kept = random_grid(c.width, c.height, 1), next = random_grid(c.next_width, c.next_height, 2);
    const Found expected = fresh_search(next);
    ASSERT_FALSE(expected.path.empty());
    int64_t k = 1;
    for (;; ++k) {
      SCOPED_TRACE(testing::Message() << "allocation " << k << " refused");
      AStarPlanner planner;
      if (c.width > 0) {
        ASSERT_EQ(planner.setup(kept.params), 1);
        search(planner);
      }
      allocation_log.fail_in = k;
      const int32_t answer = planner.setup(next.params);
      if (allocation_log.fail_in != 0) {  // fewer than k allocations: none refused
        allocation_log.fail_in = 0;
        ASSERT_EQ(answer, 1);
        EXPECT_EQ(search(planner), expected);
        break;
      }
      EXPECT_EQ(answer, 0);
      ASSERT_FALSE(planner.ready()) << "a set-up whose allocation failed left the planner ready to search";
      planner.begin();
      planner.search();
      EXPECT_EQ(planner.result, nullptr);
      ASSERT_EQ(planner.setup(next.params), 1);
      EXPECT_EQ(search(planner), expected) << "the set-up after a failed one answers otherwise than a new planner";
      if (c.width > 0) {
        ASSERT_EQ(planner.setup(kept.params), 1);
        EXPECT_EQ(search(planner), fresh_search(kept));
      }
    }
    EXPECT_EQ(k - 1, c.allocations) << "allocations of the set-up";
  }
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

// A goal no path reaches is known before the search, in work linear in the
// cells: above weight 0.5 the search would otherwise close the start's whole
// region again and again (on a 512 grid, minutes at weight 1). The work is
// counted: cells the reachability walk marked, nodes the search expanded.
// The walk's marks in the cost grid are all taken back.
TEST(Planner, AGoalNoPathReachesIsAnsweredWithoutASearch) {
  constexpr int32_t side = 96;
  std::mt19937 random(53);
  std::vector<double> costs(side * side);
  for (double& c : costs) c = random() % 100 < 22 ? 0.0 : 1.0 + random() % 9;
  const auto at = [&](std::vector<double>& grid, int32_t x, int32_t y) -> double& { return grid[y * side + x]; };
  struct Case {
    const char* what;
    int32_t sx, sy, gx, gy;
    void (*change)(std::vector<double>& grid, int32_t gx, int32_t gy);
    bool diagonal = false;
  };
  const Case cases[] = {
      {"goal walled in by its four neighbours", 0, 0, 60, 70,
       [](std::vector<double>& g, int32_t x, int32_t y) {
         g[y * side + x] = 5;
         for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) g[(y + dy) * side + x + dx] = 0;
       }},
      {"goal blocked", 0, 0, 60, 70, [](std::vector<double>& g, int32_t x, int32_t y) { g[y * side + x] = 0; }},
      {"goal in a closed room of 7 x 7", 0, 0, 60, 70,
       [](std::vector<double>& g, int32_t x, int32_t y) {
         for (int32_t v = y - 4; v <= y + 4; ++v) {
           for (int32_t u = x - 4; u <= x + 4; ++u) {
             g[v * side + u] = std::abs(u - x) == 4 || std::abs(v - y) == 4 ? 0 : 3;
           }
         }
       }},
      {"start walled in, the goal in the open", 40, 40, 90, 90,
       [](std::vector<double>& g, int32_t, int32_t) {
         for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) g[(40 + dy) * side + 40 + dx] = 0;
       }},
      {"goal walled in by its eight neighbours, diagonal moves", 0, 0, 60, 70,
       [](std::vector<double>& g, int32_t x, int32_t y) {
         g[y * side + x] = 5;
         for (int32_t dy = -1; dy <= 1; ++dy) {
           for (int32_t dx = -1; dx <= 1; ++dx) {
             if (dx != 0 || dy != 0) g[(y + dy) * side + x + dx] = 0;
           }
         }
       },
       true},
  };
  for (const Case& c : cases) {
    std::vector<double> grid = costs;
    at(grid, c.sx, c.sy) = 1;
    c.change(grid, c.gx, c.gy);
    for (const float weight : {0.0f, 0.5f, 0.75f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << c.what << " at weight " << weight);
      Grid g(side, side, grid, c.sx, c.sy, c.gx, c.gy, weight);
      g.params.diagonal_moves = c.diagonal;
      AStarPlanner planner;
      ASSERT_EQ(planner.setup(g.params), 1);
      const std::vector<float> normalised(planner.cost_grid, planner.cost_grid + side * side);
      planner.begin();
      planner.search();
      EXPECT_EQ(planner.path_length(), 0);
      EXPECT_EQ(planner.expanded_count(), 0);
      EXPECT_LE(planner.flooded_count(), side * side);
      EXPECT_TRUE(std::equal(normalised.begin(), normalised.end(), planner.cost_grid)) << "a mark stayed in the grid";
    }
  }
  // The same grid with the goal open: the walk reaches it and the search runs.
  Grid open(side, side, costs, 0, 0, 60, 70);
  at(open.costs, 0, 0) = at(open.costs, 60, 70) = 1;
  AStarPlanner planner;
  ASSERT_EQ(planner.setup(open.params), 1);
  planner.begin();
  planner.search();
  EXPECT_GT(planner.path_length(), 0);
  EXPECT_GT(planner.expanded_count(), 0);
  EXPECT_LE(planner.flooded_count(), side * side);
}

// A cost that is tiny beside the largest normalises to exactly 1 (1 and 2^30,
// or any cost beside an infinite one): the walk before the search marks such
// a cell as -1, the blocked cells' value, and must still give it back, or the
// search finds the cells it walked through blocked. On an open grid of such
// cells a path exists at every weight, and after the search the cost grid is
// as the set-up left it, whether the walk reached the goal or not.
TEST(Planner, TheWalkGivesBackCellsWhoseCostNormalisesToOne) {
  constexpr int32_t side = 16;
  const struct {
    const char* what;
    double dear;
  } cases[] = {{"costs of 1 beside one of 2^30", 1073741824.0}, {"costs of 1 beside an infinite one", INFINITY}};
  for (const auto& c : cases) {
    for (const bool walled : {false, true}) {
      std::vector<double> costs(side * side, 1.0);
      costs[side * side - 1] = c.dear;  // the far corner, off every cheapest path
      if (walled) costs[(side - 2) * side + side - 1] = costs[(side - 1) * side + side - 2] = 0;
      for (const float weight : {0.0f, 0.5f, 0.75f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << c.what << (walled ? ", the goal walled in" : "") << " at weight " << weight);
        Grid g(side, side, costs, 0, 0, 5, 9, weight);
        if (walled) g.params.goal_x = g.params.goal_y = side - 1;
        AStarPlanner planner;
        ASSERT_EQ(planner.setup(g.params), 1);
        const std::vector<float> normalised(planner.cost_grid, planner.cost_grid + side * side);
        ASSERT_EQ(normalised[1], 1.0f);
        planner.begin();
        planner.search();
        EXPECT_EQ(planner.path_length(), walled ? 0 : 5 + 9 + 1);
        EXPECT_TRUE(std::equal(normalised.begin(), normalised.end(), planner.cost_grid)) << "a mark stayed in the grid";
      }
    }
  }
}

// Shapes of grid the work bound must hold on, with a path and without: the
// walk marks each cell at most once, and up to weight 0.5 (no node reopened)
// the search expands each cell at most once. Above 0.5 a search may expand
// cells again (planner.h); the walk's bound holds there too.
TEST(Planner, WorkStaysWithinTheCellsOnEveryShape) {
  constexpr int32_t n = 64;
  struct Shape {
    const char* what;
    int32_t width, height, sx, sy, gx, gy;
    double (*cost)(int32_t x, int32_t y);
    bool path;
  };
  const Shape shapes[] = {
      {"the goal beyond a diagonal of blocks, touching only at corners", n, n, 0, 0, n - 1, n - 1,
       [](int32_t x, int32_t y) { return x + y == n - 1 || x + y == n ? 0.0 : 1.0; }, false},
      {"a blocked start with open ground around", n, n, 0, 0, n - 1, n - 1,
       [](int32_t x, int32_t y) { return x == 0 && y == 0 ? 0.0 : 1.0; }, true},
      {"one column", 1, n * n, 0, 0, 0, n * n - 1, [](int32_t, int32_t) { return 1.0; }, true},
      {"one row cut in the middle", n * n, 1, 0, 0, n * n - 1, 0,
       [](int32_t x, int32_t) { return x == n * n / 2 ? 0.0 : 1.0; }, false},
      {"costs 0, below 0, not a number, huge and infinite", n, n, 0, 0, n - 1, n - 1,
       [](int32_t x, int32_t y) {
         const int32_t i = y * n + x;
         if (y == 0 || x == n - 1) return 1.0;  // a way along the border
         return i % 7 == 0 ? -5.0 : i % 11 == 0 ? NAN : i % 13 == 0 ? 1e38 : i % 17 == 0 ? INFINITY : 1.0 + i % 5;
       },
       true},
      {"the goal in a corner of the border, the start in the middle", n, n, n / 2, n / 2, n - 1, 0,
       [](int32_t x, int32_t y) { return 1.0 + (x * 7 + y * 3) % 9; }, true},
      // Walls a cell apart, open in turns at the bottom and the top: the path
      // runs up and down every tooth.
      {"a comb walked tooth by tooth", n, n, 0, 0, n - 2, 0,
       [](int32_t x, int32_t y) {
         if (x % 2 == 0) return 1.0;
         return x % 4 == 1 ? (y == n - 1 ? 1.0 : 0.0) : (y == 0 ? 1.0 : 0.0);
       },
       true},
      // Square rings about the middle, each with one door, the doors turning
      // about the rings: the path spirals out from the middle.
      {"a spiral", n, n, n / 2, n / 2, 0, 0,
       [](int32_t x, int32_t y) {
         const int32_t r = std::max(std::abs(x - n / 2), std::abs(y - n / 2));
         if (r < 2 || r % 2 != 0 || r >= n / 2) return 1.0;
         const int32_t turn = r / 2 % 4;
         const bool door = (turn == 0 && y == n / 2 - r && x == n / 2) || (turn == 1 && x == n / 2 + r && y == n / 2) ||
                           (turn == 2 && y == n / 2 + r && x == n / 2) || (turn == 3 && x == n / 2 - r && y == n / 2);
         return door ? 1.0 : 0.0;
       },
       true},
  };
  for (const Shape& s : shapes) {
    std::vector<double> costs(static_cast<size_t>(s.width) * s.height);
    for (int32_t y = 0; y < s.height; ++y) {
      for (int32_t x = 0; x < s.width; ++x) costs[static_cast<size_t>(y) * s.width + x] = s.cost(x, y);
    }
    const int64_t cells = int64_t{s.width} * s.height;
    for (const float weight : {0.0f, 0.5f, 0.75f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << s.what << " at weight " << weight);
      Grid g(s.width, s.height, costs, s.sx, s.sy, s.gx, s.gy, weight);
      AStarPlanner planner;
      ASSERT_EQ(planner.setup(g.params), 1);
      planner.begin();
      planner.search();
      EXPECT_EQ(planner.path_length() > 0, s.path);
      EXPECT_LE(planner.flooded_count(), cells);
      if (weight <= 0.5f) {
        EXPECT_LE(planner.expanded_count(), cells);
      }
      if (!s.path) {
        EXPECT_EQ(planner.expanded_count(), 0);
      }
    }
  }
}

}  // namespace
