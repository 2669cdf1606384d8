#include "pathfind/find_path.h"

#include <optional>

#include "pathfind/planner.h"

namespace {

// The planner of this thread's calls, with the blocks of the last one.
thread_local std::optional<AStarPlanner> kept;

}  // namespace

int32_t find_path(const NumberArray<float>& costs, NumberArray<float>& result, float weight, int32_t start_x,
                  int32_t start_y, int32_t goal_x, int32_t goal_y) {
  if (!(weight < 1.0f)) weight = 1.0f;  // not a number too
  if (weight < 0.0f) weight = 0.0f;

  PlannerParams params = {};
  params.start_x = start_x;
  params.start_y = start_y;
  params.goal_x = goal_x;
  params.goal_y = goal_y;
  params.diagonal_cost_sqrt2 = 1;
  params.diagonal_moves = 0;
  params.pool_size = 0;
  params.open_capacity = 0;
  params.hash_bits = 8;
  params.weight = weight;
  params.width = costs.size1;
  params.height = costs.size2;
  // The set-up reads the costs in place into its own normalised grid, before
  // anything is written to `result`, which may be the cost array itself.
  if (!kept) kept.emplace();
  AStarPlanner& planner = *kept;
  if (planner.setup(params, costs.data) == 0) return 0;

  planner.begin();
  planner.search();
  const int32_t n = planner.path_length();
  if (n == 0) {
    planner.reset();
    result.dimension(0, 0, 0, 0);
    return 0;
  }
  // The rows' block is had before the old one goes: refused, it leaves the
  // result as it was.
  if (!result.try_dimension(n, 2)) {
    planner.reset();
    return 0;
  }
  const Node* node = planner.result;
  for (int32_t row = n - 1; row >= 0; --row, node = node->parent) {
    *result.element_at(row, 0) = static_cast<float>(node->x);
    *result.element_at(row, 1) = static_cast<float>(node->y);
  }
  planner.reset();
  return result.size1;
}

void find_path_release() { kept.reset(); }
