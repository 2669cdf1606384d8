// The grid families path planning is measured and checked on, each made the
// same for a given side on every run: random blocks (a quarter of the cells
// blocked, costs 1..100), a maze of one-cell corridors (costs 1..100), and an
// open field of costs 1..100 cut by a wall with one gap at its far end, the
// goal straight across the wall from the start; and the random blocks with
// the goal moved to three quarters across and down and walled in by its four
// neighbours, where no path exists.
#pragma once

#include <cstdint>
#include <vector>

struct GridField {
  int32_t side;
  std::vector<double> costs;  // index y * side + x; 0 is blocked
  int32_t sx, sy, gx, gy;     // start and goal cells
};

struct GridFamily {
  const char* name;
  GridField (*make)(int32_t side);
};

GridField random_blocks(int32_t side);
GridField maze(int32_t side);
GridField long_wall(int32_t side);
GridField walled_goal(int32_t side);

inline constexpr GridFamily grid_families[] = {
    {"random", random_blocks}, {"maze", maze}, {"wall", long_wall}, {"no_path", walled_goal}};
