#include "pathfind/find_path.h"

#include <optional>

#include "pathfind/planner.h"

namespace {

// Set once the thread's kept planner is destroyed. Of a type with nothing to
// destroy, it can still be read by a call made while the thread ends (from
// another thread_local object's destructor), which then plans on a planner of
// its own, freed as it returns, instead of making one nothing would free.
thread_local bool kept_gone = false;

// The planner of this thread's calls, with the blocks of the last one.
struct KeptPlanner {
  std::optional<AStarPlanner> planner;
  ~KeptPlanner() { kept_gone = true; }
};
thread_local KeptPlanner kept;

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
  std::optional<AStarPlanner> once;
  std::optional<AStarPlanner>& held = kept_gone ? once : kept.planner;
  if (!held) held.emplace();
  AStarPlanner& planner = *held;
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

void find_path_release() {
  if (!kept_gone) kept.planner.reset();
}
