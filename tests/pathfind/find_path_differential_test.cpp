// Random grids: find_path against a plain double-precision Dijkstra, and the
// planner against the search run literally over its sorted list and hashed
// closed set, which must expand the same nodes and give the same path; the
// same on the benchmark's grid families at the weights it runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pathfind/find_path.h"
#include "pathfind/planner.h"
#include "pathfind_grids.h"

namespace {

struct RandomGrid {
  int32_t width, height;
  std::vector<float> costs;  // index y * width + x
  int32_t sx, sy, gx, gy;
};

RandomGrid make_grid(std::mt19937& random) {
  RandomGrid g;
  g.width = 1 + static_cast<int32_t>(random() % 48);
  g.height = 1 + static_cast<int32_t>(random() % 48);
  if (g.width * g.height < 2) g.width = 2;
  const uint32_t blocked_percent = random() % 46;
  g.costs.resize(static_cast<size_t>(g.width * g.height));
  for (float& c : g.costs) {
    if (random() % 100 < blocked_percent) {
      c = -static_cast<float>(random() % 3);  // 0, -1 or -2
    } else {
      c = static_cast<float>(1 + random() % 100);
    }
  }
  const auto cell = [&](int32_t& x, int32_t& y) {
    x = static_cast<int32_t>(random() % static_cast<uint32_t>(g.width));
    y = static_cast<int32_t>(random() % static_cast<uint32_t>(g.height));
  };
  cell(g.sx, g.sy);
  do cell(g.gx, g.gy);
  while (g.gx == g.sx && g.gy == g.sy);
  return g;
}

// The cheapest cost of reaching the goal in doubles, or -1 when it cannot be
// reached (or the grid has no passable cell).
double dijkstra(const RandomGrid& g) {
  double largest = 0;
  for (const float c : g.costs) largest = std::max(largest, static_cast<double>(c));
  if (largest <= 0) return -1;
  const auto step = [&](int32_t cell) { return static_cast<double>(g.costs[static_cast<size_t>(cell)]) / largest + 1; };
  std::vector<double> best(g.costs.size(), INFINITY);
  using Entry = std::pair<double, int32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  const int32_t start = g.sy * g.width + g.sx, goal = g.gy * g.width + g.gx;
  best[static_cast<size_t>(start)] = 0;
  queue.emplace(0.0, start);
  while (!queue.empty()) {
    const auto [d, cell] = queue.top();
    queue.pop();
    if (d > best[static_cast<size_t>(cell)]) continue;
    if (cell == goal) return d;
    const int32_t x = cell % g.width, y = cell / g.width;
    const int32_t dx[] = {0, 1, -1, 0}, dy[] = {-1, 0, 0, 1};
    for (int k = 0; k < 4; ++k) {
      const int32_t nx = x + dx[k], ny = y + dy[k];
      if (nx < 0 || nx >= g.width || ny < 0 || ny >= g.height) continue;
      const int32_t next = ny * g.width + nx;
      if (g.costs[static_cast<size_t>(next)] <= 0) continue;
      const double nd = d + step(next);
      if (nd < best[static_cast<size_t>(next)]) {
        best[static_cast<size_t>(next)] = nd;
        queue.emplace(nd, next);
      }
    }
  }
  return -1;
}

// Checks that the rows form a path from start to goal through passable
// cells, each a 4-neighbour of the one before and none twice, and answers its
// cost in doubles.
double checked_cost(const RandomGrid& g, const NumberArray<float>& result) {
  const int32_t n = result.size1;
  EXPECT_GE(n, 2);
  EXPECT_EQ(result.size2, 2);
  double largest = 0;
  for (const float c : g.costs) largest = std::max(largest, static_cast<double>(c));
  std::vector<bool> seen(g.costs.size());
  double cost = 0;
  for (int32_t i = 0; i < n; ++i) {
    const float fx = *result.element_at(i, 0), fy = *result.element_at(i, 1);
    const int32_t x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy);
    EXPECT_TRUE(fx == x && fy == y && x >= 0 && x < g.width && y >= 0 && y < g.height) << "row " << i;
    if (testing::Test::HasFailure()) return -1;
    const size_t cell = static_cast<size_t>(y * g.width + x);
    EXPECT_FALSE(seen[cell]) << "row " << i << " repeats a cell";
    seen[cell] = true;
    if (i == 0) {
      EXPECT_TRUE(x == g.sx && y == g.sy) << "does not begin at the start";
      continue;
    }
    EXPECT_GT(g.costs[cell], 0.0f) << "row " << i << " is blocked";
    EXPECT_EQ(std::abs(x - static_cast<int32_t>(*result.element_at(i - 1, 0))) +
                  std::abs(y - static_cast<int32_t>(*result.element_at(i - 1, 1))),
              1)
        << "row " << i << " is no 4-neighbour";
    cost += g.costs[cell] / largest + 1;
  }
  EXPECT_TRUE(*result.element_at(n - 1, 0) == g.gx && *result.element_at(n - 1, 1) == g.gy) << "does not end at the goal";
  return cost;
}

// Whether any sequence of steps into passable cells (4 or 8 neighbours) leads
// from the start to the goal: a depth-first walk over a set of seen cells.
bool reachable(const PlannerParams& p, const float* cost_grid) {
  std::vector<bool> seen(static_cast<size_t>(p.width * p.height));
  std::vector<std::pair<int32_t, int32_t>> todo = {{p.start_x, p.start_y}};
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x == p.goal_x && y == p.goal_y) return true;
    for (int32_t dy = -1; dy <= 1; ++dy) {
      for (int32_t dx = -1; dx <= 1; ++dx) {
        if ((dx == 0 && dy == 0) || (dx != 0 && dy != 0 && !p.diagonal_moves)) continue;
        const int32_t nx = x + dx, ny = y + dy;
        if (nx < 0 || nx >= p.width || ny < 0 || ny >= p.height) continue;
        const size_t cell = static_cast<size_t>(ny * p.width + nx);
        if (seen[cell] || cost_grid[cell] == -1.0f) continue;
        seen[cell] = true;
        todo.emplace_back(nx, ny);
      }
    }
  }
  return false;
}

// The search as a list kept sorted by descending f (bisection, insertion in
// front of equal f) and a closed set searched by hashing, each step exactly as
// the planner takes it, on the planner's own normalised grid.
struct ListSearch {
  NodeFactory pool;
  FixedDeque<Node*> open;
  NodeHashTable closed;
  Node* result = nullptr;
  int64_t reopened = 0;  // closed nodes reached again more cheaply

  void insert_sorted(Node* node) {
    uint32_t lo = 0, hi = open.count();
    while (lo < hi) {
      const uint32_t mid = (lo + hi) / 2;
      if (node->f < open.element_at(mid)->f) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    open.insert_at(lo, node);
  }

  // The containers as the planner's set-up sizes them.
  void set_up(const PlannerParams& p) {
    const int32_t cells = p.width * p.height;
    pool.reset(p.pool_size != 0 ? p.pool_size : cells);
    open.set_up(static_cast<uint32_t>(p.open_capacity != 0 ? p.open_capacity : cells));
    closed.resize(static_cast<uint32_t>(p.hash_bits));
  }

  // As the planner's reset: one node back to the pool for each in either
  // container, both emptied.
  void reset() {
    for (uint32_t i = open.count(); i > 0; --i) pool.give_back();
    open.clear();
    closed.clear(pool);
    result = nullptr;
  }

  // A goal no step can ever enter is answered without a search: no node is
  // taken or expanded.
  void run(const PlannerParams& p, const float* cost_grid) {
    if (!reachable(p, cost_grid)) return;
    const float factor = p.diagonal_cost_sqrt2 ? 1.414213657379150390625f : 1.0f;
    Node* const start = pool.take();
    if (start == nullptr) return;
    *start = Node{nullptr, p.start_x, p.start_y, 0.0f, 0.0f, nullptr};
    open.append(start);
    while (open.count() > 0) {
      Node* const current = open.remove_last();
      if (current->x == p.goal_x && current->y == p.goal_y) {
        closed.insert(current);
        result = current;
        return;
      }
      const int32_t dx[] = {-1, 0, 1, 1, -1, -1, 0, 1}, dy[] = {-1, -1, -1, 0, 0, 1, 1, 1};
      for (int k = 0; k < 8; ++k) {
        const bool diagonal = dx[k] != 0 && dy[k] != 0;
        if (diagonal && !p.diagonal_moves) continue;
        const int32_t nx = current->x + dx[k], ny = current->y + dy[k];
        if (nx < 0 || nx >= p.width || ny < 0 || ny >= p.height) continue;
        const float c = cost_grid[ny * p.width + nx];
        if (c == -1.0f) continue;
        const float g = diagonal ? current->g + factor * c : current->g + c;
        float t = static_cast<float>(std::abs(p.goal_x - nx) + std::abs(p.goal_y - ny)) - g;
        t = p.weight * t;
        const float f = g + t;
        NodeHashIterator it(&closed);
        Node* node = it.find(nx, ny);
        if (node != nullptr) {
          if (g < node->g) {
            it.erase();
            ++reopened;
            *node = Node{current, nx, ny, f, g, nullptr};
            insert_sorted(node);
          }
          continue;
        }
        uint32_t at = open.count();
        while (at > 0 && !(open.element_at(at - 1)->x == nx && open.element_at(at - 1)->y == ny)) --at;
        if (at > 0) {
          node = open.element_at(at - 1);
          if (g < node->g) {
            open.remove_at(at - 1);
            *node = Node{current, nx, ny, f, g, nullptr};
            insert_sorted(node);
          }
          continue;
        }
        node = pool.take();
        if (node == nullptr) continue;
        *node = Node{current, nx, ny, f, g, nullptr};
        insert_sorted(node);
      }
      closed.insert(current);
    }
  }
};

std::vector<Node> chain(const Node* n) {
  std::vector<Node> out;
  for (; n != nullptr; n = n->parent) out.push_back(*n);
  return out;
}

// Same path, same costs along it, same nodes expanded and left open, the
// closed set's chains alike.
void expect_same(const AStarPlanner& planner, const ListSearch& list, const char* what) {
  const std::vector<Node> a = chain(planner.result), b = chain(list.result);
  EXPECT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (!(a[i].x == b[i].x && a[i].y == b[i].y && a[i].g == b[i].g)) {
      ADD_FAILURE() << what << ": node " << i;
      break;
    }
  }
  EXPECT_EQ(planner.closed_count(), list.closed.count()) << what;
  EXPECT_EQ(planner.open_count(), static_cast<int32_t>(list.open.count())) << what;
  // The closed set's chains, cell for cell in chain order; a walk that goes
  // on past every closed node has met a loop.
  for (uint32_t b = 0; b < list.closed.bucket_count(); ++b) {
    const Node *mine = planner.closed_set.buckets[b], *literal = list.closed.buckets[b];
    for (int32_t steps = 0; mine != nullptr || literal != nullptr; ++steps) {
      if (mine == nullptr || literal == nullptr || mine->x != literal->x || mine->y != literal->y ||
          steps > planner.closed_count()) {
        ADD_FAILURE() << what << ": closed-set bucket " << b << " differs at its node " << steps;
        return;
      }
      mine = mine->next_in_bucket;
      literal = literal->next_in_bucket;
    }
  }
}

// The planner and the literal search alike, and again in a second search on
// the same set-up after a reset, where the nodes a full open list dropped are
// still taken from the pool; answers how often the literal search reopened a
// closed node.
int64_t expect_same_search(const RandomGrid& grid, PlannerParams params, const char* what) {
  const std::vector<double> costs(grid.costs.begin(), grid.costs.end());
  params.grid = costs.data();
  AStarPlanner planner;
  if (planner.setup(params) == 0) return 0;  // no passable cell
  ListSearch list;
  list.set_up(planner.params);
  for (const char* search : {"first search", "second search"}) {
    SCOPED_TRACE(search);
    planner.begin();
    planner.search();
    list.run(planner.params, planner.cost_grid);
    expect_same(planner, list, what);
    planner.reset();
    list.reset();
  }
  return list.reopened;
}

TEST(FindPathDifferential, RandomGrids) {
  std::mt19937 random(2024);
  int32_t reached = 0;
  for (int round = 0; round < 2000; ++round) {
    const RandomGrid grid = make_grid(random);
    SCOPED_TRACE(testing::Message() << "grid " << round << ": " << grid.width << "x" << grid.height << " from ("
                                    << grid.sx << "," << grid.sy << ") to (" << grid.gx << "," << grid.gy << ")");
    NumberArray<float> costs;
    costs.dimension(grid.width, grid.height);
    for (size_t i = 0; i < grid.costs.size(); ++i) costs.data[i] = grid.costs[i];
    const double optimum = dijkstra(grid);
    reached += optimum >= 0;

    const float weights[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (const float weight : weights) {
      SCOPED_TRACE(testing::Message() << "weight " << weight);
      NumberArray<float> result;
      const int32_t n = find_path(costs, result, weight, grid.sx, grid.sy, grid.gx, grid.gy);
      ASSERT_EQ(n > 0, optimum >= 0);
      if (n > 0) {
        const double cost = checked_cost(grid, result);
        ASSERT_FALSE(HasFailure());
        if (weight <= 0.5f) {
          ASSERT_NEAR(cost, optimum, optimum * 1e-4);
        } else {
          ASSERT_GE(cost, optimum * (1 - 1e-12));
        }
      }
    }

    // The planner against the literal search, at one of the weights: with
    // find_path's parameters, and on every eighth grid with diagonal moves
    // and with too small a pool or open list.
    PlannerParams p = {grid.sx, grid.sy, grid.gx, grid.gy, 1, 0, 0, 0, 8, weights[random() % 5],
                       grid.width, grid.height, nullptr};
    SCOPED_TRACE(testing::Message() << "weight " << p.weight);
    expect_same_search(grid, p, "find_path's parameters");
    if (round % 8 == 0) {
      PlannerParams q = p;
      q.diagonal_moves = 1;
      q.diagonal_cost_sqrt2 = random() % 2;
      expect_same_search(grid, q, "diagonal moves");
      q = p;
      q.open_capacity = 1 + static_cast<int32_t>(random() % 12);
      expect_same_search(grid, q, "small open list");
      q = p;
      q.pool_size = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(grid.width * grid.height));
      expect_same_search(grid, q, "small pool");
    }
  }
  EXPECT_GT(reached, 1000);
}

// Above weight 0.5 the search reaches closed cells again more cheaply and
// reopens them, on the wall many times over; each reopening must leave the
// closed set as the literal search leaves it. At 0.5 none is reopened.
TEST(FindPathDifferential, GridFamiliesAtTheBenchmarksWeights) {
  int64_t reopened_on_the_wall = 0;
  for (const GridFamily& family : grid_families) {
    for (const int32_t side : {32, 128}) {
      const GridField field = family.make(side);
      const RandomGrid grid{side, side, std::vector<float>(field.costs.begin(), field.costs.end()),
                            field.sx, field.sy, field.gx, field.gy};
      for (const float weight : {0.5f, 0.75f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << family.name << " " << side << " at weight " << weight);
        const PlannerParams p = {grid.sx, grid.sy, grid.gx, grid.gy, 1, 0, 0, 0, 8, weight, side, side, nullptr};
        const int64_t reopened = expect_same_search(grid, p, "find_path's parameters");
        // At 0.5 the estimate never overtakes a cost: each cell is expanded once.
        if (weight == 0.5f) {
          EXPECT_EQ(reopened, 0);
        }
        if (std::string(family.name) == "wall" && weight > 0.5f) reopened_on_the_wall += reopened;
      }
    }
  }
  EXPECT_GT(reopened_on_the_wall, 1000);
}

}  // namespace
