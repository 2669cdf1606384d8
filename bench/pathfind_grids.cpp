/*
 * Each grid is filled from a Mersenne Twister seeded by its side, so the order and number of draws
 * are part of the result: adding or moving one changes the grids. Random blocks are redrawn until
 * a flood fill reaches the goal, and the walled-in grid is then cut from such a field. The maze
 * and the long wall get their routes from the way they are built and are not searched.
 */
#include "pathfind_grids.h"

#include <random>
#include <utility>

namespace {

// The result is a whole number from 1 to 100, never 0, which would mean blocked and, in the maze,
// not yet carved.
double random_cost(std::mt19937& random) { return static_cast<double>(1 + random() % 100); }

// Whether the goal can be reached from the start.
bool connected(const GridField& f) {
  std::vector<char> seen(f.costs.size());
  std::vector<int32_t> todo = {f.sy * f.side + f.sx};
  seen[static_cast<size_t>(todo[0])] = 1;
  while (!todo.empty()) {
    const int32_t cell = todo.back();
    todo.pop_back();
    if (cell == f.gy * f.side + f.gx) return true;
    const int32_t x = cell % f.side, y = cell / f.side;
    for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
      const size_t next = static_cast<size_t>(ny * f.side + nx);
      // `next` may come from a coordinate outside the grid, so the range tests must precede its
      // use as an index. Marking cells when they are pushed keeps each from being stacked twice.
      if (nx < 0 || nx >= f.side || ny < 0 || ny >= f.side || seen[next] || f.costs[next] <= 0) continue;
      seen[next] = 1;
      todo.push_back(static_cast<int32_t>(next));
    }
  }
  return false;
}

}  // namespace

GridField random_blocks(int32_t side) {
  // Side 64 tries seeds 64, 65 and so on, and the first connected field is kept.
  for (uint32_t seed = static_cast<uint32_t>(side);; ++seed) {
    std::mt19937 random(seed);
    GridField f{side, std::vector<double>(static_cast<size_t>(side) * side), 0, 0, side - 1, side - 1};
    for (double& c : f.costs) c = random() % 4 == 0 ? 0.0 : random_cost(random);
    // The start and goal corners are opened after the fill, which may have blocked them.
    f.costs.front() = f.costs.back() = 1;
    if (connected(f)) return f;
  }
}

// Corridors on the odd rows and columns, cut by a depth-first walk.
GridField maze(int32_t side) {
  std::mt19937 random(static_cast<uint32_t>(side) + 1);
  // The walk carves only odd cells and the gaps between them, so the goal is reached when `side`
  // is even: side 8 has corridors at 1, 3, 5 and 7.
  GridField f{side, std::vector<double>(static_cast<size_t>(side) * side, 0.0), 1, 1, side - 1, side - 1};
  const auto at = [&](int32_t x, int32_t y) -> double& { return f.costs[static_cast<size_t>(y * side + x)]; };
  std::vector<std::pair<int32_t, int32_t>> stack = {{1, 1}};
  at(1, 1) = random_cost(random);
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    std::pair<int32_t, int32_t> open[4];
    int n = 0;
    for (const auto& [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}}) {
      const int32_t nx = x + dx, ny = y + dy;
      if (nx > 0 && nx < side && ny > 0 && ny < side && at(nx, ny) == 0) open[n++] = {nx, ny};
    }
    if (n == 0) {
      stack.pop_back();
      continue;
    }
    const auto [nx, ny] = open[random() % static_cast<uint32_t>(n)];
    // The cell between the two is opened as well: going from (1, 1) to (3, 1) carves (2, 1). As
    // only uncarved cells are entered, no loops form.
    at((x + nx) / 2, (y + ny) / 2) = random_cost(random);
    at(nx, ny) = random_cost(random);
    stack.emplace_back(nx, ny);
  }
  return f;
}

GridField long_wall(int32_t side) {
  std::mt19937 random(static_cast<uint32_t>(side) + 2);
  GridField f{side, std::vector<double>(static_cast<size_t>(side) * side), 0, 0, side - 1, 0};
  for (double& c : f.costs) c = random_cost(random);
  // For side 8 this blocks column 4 in rows 0 to 6, leaving (4, 7) open, so the route takes 21
  // steps instead of 7.
  for (int32_t y = 0; y < side - 1; ++y) f.costs[static_cast<size_t>(y * side + side / 2)] = 0;
  return f;
}

GridField walled_goal(int32_t side) {
  GridField f = random_blocks(side);
  // Side 8 puts the goal at (6, 6). The side must be at least 5 for the neighbours to fit in the
  // grid.
  f.gx = f.gy = side * 3 / 4;
  const auto at = [&](int32_t x, int32_t y) -> double& { return f.costs[static_cast<size_t>(y * side + x)]; };
  at(f.gx, f.gy) = 1;
  at(f.gx - 1, f.gy) = at(f.gx + 1, f.gy) = at(f.gx, f.gy - 1) = at(f.gx, f.gy + 1) = 0;
  return f;
}
