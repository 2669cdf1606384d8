#include "pathfind/find_path.h"

#include <memory>

#include "pathfind/allocate_array.h"
#include "pathfind/planner.h"

int32_t find_path(const NumberArray<float>& costs, NumberArray<float>& result, float weight, int32_t start_x,
                  int32_t start_y, int32_t goal_x, int32_t goal_y) {
  AStarPlanner planner;
  if (!(weight < 1.0f)) weight = 1.0f;  // not a number too
  if (weight < 0.0f) weight = 0.0f;

  const int32_t width = costs.size1, height = costs.size2;
  const int64_t total = width > 0 && height > 0 ? int64_t{width} * height : 0;
  if (total > INT32_MAX) return 0;
  // The planner reads its own copy: `result` may be the cost array itself.
  const std::unique_ptr<double[]> grid(allocate_array<double>(static_cast<uint64_t>(total) + 1));
  if (grid == nullptr) return 0;
  for (int64_t i = 0; i < total; ++i) grid[i] = costs.data[i];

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
  params.width = width;
  params.height = height;
  params.grid = grid.get();
  if (planner.setup(params) == 0) return 0;

  planner.begin();
  planner.search();
  const int32_t n = planner.path_length();
  if (n == 0) {
    result.dimension(0, 0, 0, 0);
    return 0;
  }
  result.dimension(n, 2);
  const Node* node = planner.result;
  for (int32_t row = n - 1; row >= 0; --row, node = node->parent) {
    *result.element_at(row, 0) = static_cast<float>(node->x);
    *result.element_at(row, 1) = static_cast<float>(node->y);
  }
  planner.reset();
  return result.size1;
}
