// Whether a planner's answer on one of the benchmark's grids is the right
// one, judged without the planner: a path is checked as a path of the grid
// and its cost added up exactly, then held against the peer's path, checked
// and added up the same way.
//
// A path is its cells from the start to the goal, in that order (find_path
// writes them so). It is a path when its first cell is the start, its last
// the goal, each cell lies in the grid and is a 4-neighbour of the one
// before, and every cell after the first is passable (a cost above 0; the
// start is never charged). Entering a cell of cost c costs 1 + c / L, L the
// grid's largest cost; the grids' costs are whole numbers, so a path's cost
// is exactly its sum of L + c over the cells it enters, in units of 1 / L,
// added in 64-bit integers (a cost that is no whole number, or above 2^30,
// leaves the grid unjudged: every answer refused). Two answers agree when
// both are paths and their exact costs are equal to a cheapest path's, found
// by the check's own search over the same integer costs (so both sides wrong
// alike are refused too), or when both say there is no path and that search
// never meets the goal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pathfind_grids.h"

using GridPath = std::vector<std::pair<int32_t, int32_t>>;  // (x, y), start first

// The exact cost of `path` on the grid in units of 1 / largest cost, or
// nothing with the reason it is no path in `why`.
std::optional<int64_t> exact_path_cost(const GridField& grid, const GridPath& path, std::string& why);

// Whether our answer and the peer's are the same right answer (an empty path:
// "no path"); when not, why.
bool paths_agree(const GridField& grid, const GridPath& ours, const GridPath& peer, std::string& why);
