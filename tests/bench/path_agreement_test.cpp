// The check bench_pathfind's ratio lines rest on: find_path's answer on each
// grid family is accepted, and every wrong answer of a table is refused, each
// of a kind a sum of the cells' costs would let through.
#include "path_agreement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "pathfind/find_path.h"

namespace {

GridPath answer_of(const GridField& f) {
  NumberArray<float> costs, result;
  costs.dimension(f.side, f.side);
  for (size_t i = 0; i < f.costs.size(); ++i) costs.data[i] = static_cast<float>(f.costs[i]);
  const int32_t n = find_path(costs, result, 0.5f, f.sx, f.sy, f.gx, f.gy);
  GridPath path;
  for (int32_t i = 0; i < n; ++i) {
    path.emplace_back(static_cast<int32_t>(*result.element_at(i, 0)), static_cast<int32_t>(*result.element_at(i, 1)));
  }
  return path;
}

bool passable(const GridField& f, int32_t x, int32_t y) {
  return x >= 0 && x < f.side && y >= 0 && y < f.side && f.costs[static_cast<size_t>(y * f.side + x)] > 0;
}

// A wrong answer made from the right one; none where the grid allows none.
using Wrong = std::optional<GridPath> (*)(const GridField&, GridPath);

std::optional<GridPath> two_cells_exchanged(const GridField&, GridPath p) {
  std::swap(p[p.size() / 2], p[p.size() / 2 + 1]);
  return p;
}
std::optional<GridPath> middle_cell_two_aside(const GridField&, GridPath p) {
  p[p.size() / 2].first += p[p.size() / 2].first >= 2 ? -2 : 2;
  return p;
}
std::optional<GridPath> goal_to_start(const GridField&, GridPath p) {
  std::reverse(p.begin(), p.end());
  return p;
}
// Out into a passable neighbour off the path and back: two cells more.
std::optional<GridPath> two_cell_detour(const GridField& f, GridPath p) {
  for (size_t i = 1; i + 1 < p.size(); ++i) {
    const auto [x, y] = p[i];
    for (const auto& [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
      if (!passable(f, nx, ny) || std::find(p.begin(), p.end(), std::pair{nx, ny}) != p.end()) continue;
      p.insert(p.begin() + static_cast<std::ptrdiff_t>(i) + 1, {{nx, ny}, {x, y}});
      return p;
    }
  }
  return std::nullopt;
}
// A cell of the path replaced by a blocked neighbour of the cells on both
// sides of it (a corner cut through a block).
std::optional<GridPath> through_a_block(const GridField& f, GridPath p) {
  for (size_t i = 1; i + 1 < p.size(); ++i) {
    const auto [ax, ay] = p[i - 1];
    const auto [bx, by] = p[i + 1];
    if (ax == bx || ay == by) continue;  // a straight run: only its own middle touches both
    const std::pair other = p[i] == std::pair{ax, by} ? std::pair{bx, ay} : std::pair{ax, by};
    if (passable(f, other.first, other.second)) continue;
    p[i] = other;
    return p;
  }
  return std::nullopt;
}
std::optional<GridPath> one_short_of_the_goal(const GridField&, GridPath p) {
  p.pop_back();
  return p;
}
std::optional<GridPath> a_cell_skipped(const GridField&, GridPath p) {
  p.erase(p.begin() + static_cast<std::ptrdiff_t>(p.size() / 2));
  return p;
}
std::optional<GridPath> no_path(const GridField&, GridPath) { return GridPath{}; }

TEST(PathAgreement, WrongAnswersAreRefusedOnEveryGridFamily) {
  const struct {
    const char* what;
    Wrong make;
  } wrongs[] = {{"two cells of the path exchanged", two_cells_exchanged},
                {"the middle cell moved two cells aside", middle_cell_two_aside},
                {"the path written goal to start", goal_to_start},
                {"a two-cell detour", two_cell_detour},
                {"a corner cut through a blocked cell", through_a_block},
                {"the goal left off", one_short_of_the_goal},
                {"a cell skipped", a_cell_skipped},
                {"no path where one exists", no_path}};
  for (const GridFamily& family : grid_families) {
    if (family.make == walled_goal) continue;  // no path: the test below
    for (const int32_t side : {64, 256}) {
      const GridField f = family.make(side);
      const GridPath right = answer_of(f);
      ASSERT_GE(right.size(), 2u) << family.name << " " << side;
      std::string why;
      EXPECT_TRUE(paths_agree(f, right, right, why)) << family.name << " " << side << ": " << why;
      for (const auto& wrong : wrongs) {
        const std::optional<GridPath> answer = wrong.make(f, right);
        if (!answer) continue;
        EXPECT_FALSE(paths_agree(f, *answer, right, why)) << family.name << " " << side << ": " << wrong.what;
        EXPECT_FALSE(paths_agree(f, right, *answer, why)) << family.name << " " << side << ": the peer's " << wrong.what;
      }
    }
  }
}

// With the goal walled in, "no path" on both sides is the right answer, and a
// path is refused; with the walls open again, "no path" is refused.
TEST(PathAgreement, NoPathIsRightOnlyWhereNoneExists) {
  GridField f = walled_goal(64);
  std::string why;
  EXPECT_TRUE(answer_of(f).empty());
  EXPECT_TRUE(paths_agree(f, {}, {}, why)) << why;
  const int32_t beside = (f.gy + 1) * f.side + f.gx;
  f.costs[static_cast<size_t>(beside)] = 1;  // a door
  const GridPath open = answer_of(f);
  ASSERT_FALSE(open.empty());
  EXPECT_FALSE(paths_agree(f, {}, {}, why));
  EXPECT_FALSE(paths_agree(f, open, {}, why));
  EXPECT_FALSE(paths_agree(f, {}, open, why));
  f.costs[static_cast<size_t>(beside)] = 0;
  EXPECT_FALSE(paths_agree(f, open, open, why)) << "a path through the wall";
}

// Both sides wrong alike (the peer no more trusted than we are): a dearer
// path, a path that runs a loop, refused even when the two answers agree.
TEST(PathAgreement, BothSidesWrongAlikeAreRefused) {
  for (const GridFamily& family : grid_families) {
    if (family.make == walled_goal) continue;
    const GridField f = family.make(64);
    const GridPath right = answer_of(f);
    std::optional<GridPath> detour = two_cell_detour(f, right);
    ASSERT_TRUE(detour) << family.name;
    std::string why;
    EXPECT_FALSE(paths_agree(f, *detour, *detour, why)) << family.name << ": a two-cell detour on both sides";
    // A step on, back to the start and on again.
    GridPath loop = right;
    loop.insert(loop.begin() + 1, {right[1], right[0]});
    EXPECT_FALSE(paths_agree(f, loop, loop, why)) << family.name << ": a step back to the start on both sides";
  }
}

// A longer path of the same exact cost is as right as the shorter; a grid
// whose costs cannot be added up exactly is judged nowhere.
TEST(PathAgreement, EqualCostPathsOfOtherLengthsAgreeAndUnjudgedGridsRefuse) {
  // Row 0: the start, four cells of cost 3, the goal (cost 1); row 1 all 1.
  // Across: 4 x (3 + 3) + (3 + 1) = 28; around below: 6 x (3 + 1) + 4 = 28.
  GridField f{6, std::vector<double>(36, 0.0), 0, 0, 5, 0};
  for (int32_t x = 0; x < 6; ++x) f.costs[static_cast<size_t>(x)] = x == 0 || x == 5 ? 1 : 3;
  for (int32_t x = 0; x < 6; ++x) f.costs[static_cast<size_t>(6 + x)] = 1;
  const GridPath across = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  const GridPath around = {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 0}};
  std::string why;
  EXPECT_EQ(exact_path_cost(f, across, why), 28);
  EXPECT_EQ(exact_path_cost(f, around, why), 28);
  EXPECT_TRUE(paths_agree(f, across, around, why)) << why;
  EXPECT_TRUE(paths_agree(f, around, around, why)) << why;
  EXPECT_TRUE(paths_agree(f, answer_of(f), across, why)) << why;

  const struct {
    const char* what;
    double cost;
  } unjudged[] = {{"a cost of 2.5", 2.5}, {"a cost of 2^40", 1099511627776.0}, {"an infinite cost", INFINITY}};
  for (const auto& u : unjudged) {
    GridField odd = f;
    odd.costs[30] = u.cost;  // far from both paths
    EXPECT_FALSE(paths_agree(odd, across, across, why)) << u.what;
    EXPECT_FALSE(paths_agree(odd, {}, {}, why)) << u.what;
  }
}

}  // namespace
