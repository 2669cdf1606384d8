#include "pathfind/planner.h"

#include "pathfind/allocate_array.h"

namespace {

// 1.4142137: one unit in the last place above the float nearest to sqrt(2).
constexpr float diagonal_factor = 1.414213657379150390625f;

struct Step {
  int32_t dx, dy;
  bool diagonal;
};
constexpr Step neighbours[8] = {
    {-1, -1, true}, {0, -1, false}, {1, -1, true},  {1, 0, false},
    {-1, 0, false}, {-1, 1, true},  {0, 1, false},  {1, 1, true},
};

int64_t distance(int32_t a, int32_t b) { return a < b ? int64_t{b} - a : int64_t{a} - b; }

// Heap order: the lower f first, and among equal f the earlier entry.
bool ahead(const Node* a, uint64_t a_order, const Node* b, uint64_t b_order) {
  if (a->f != b->f) return a->f < b->f;
  return a_order < b_order;
}

}  // namespace

Planner::Planner() = default;

Planner::~Planner() {
  reset();
  free_array(cost_grid, cost_held);
  free_array(cells, cells_held);
  free_array(open_orders, orders_held);
}

int32_t Planner::setup(const PlannerParams& p) { return setup_from(p, p.grid); }

int32_t Planner::setup(const PlannerParams& p, const float* costs) { return setup_from(p, costs); }

template <class Cost>
int32_t Planner::setup_from(const PlannerParams& p, const Cost* costs) {
  const auto inside = [&p](int32_t x, int32_t y) { return x >= 0 && x < p.width && y >= 0 && y < p.height; };
  const int64_t total = int64_t{p.width} * p.height;
  if (!inside(p.start_x, p.start_y) || !inside(p.goal_x, p.goal_y) ||
      (p.start_x == p.goal_x && p.start_y == p.goal_y) || total > INT32_MAX || p.pool_size < 0 ||
      p.open_capacity < 0 || costs == nullptr) {
    return 0;
  }
  const uint32_t n = static_cast<uint32_t>(total);

  // Nothing may stay in the containers while the nodes are replaced, and
  // nothing counts as set up until every block is had.
  reset();
  prepared = false;
  params = PlannerParams{};
  // The largest cost first, read in place: a grid without a passable cell is
  // refused before any block changes, so the kept blocks stay those of the
  // last grid searched.
  float largest = -1.0f;
  for (uint32_t i = 0; i < n; ++i) {
    const float v = static_cast<float>(costs[i]);
    // Not a number counts as blocked: only a cost above 0 is passable.
    if (v > 0.0f && v > largest) largest = v;
  }
  if (!(largest > 0.0f)) return 0;
  if (!fit_array(cost_grid, cost_held, n)) return 0;
  for (uint32_t i = 0; i < n; ++i) {
    const float v = static_cast<float>(costs[i]);
    // The largest cost gives exactly 2, an infinite one included.
    cost_grid[i] = !(v > 0.0f) ? -1.0f : v == largest ? 2.0f : v / largest + 1.0f;
  }

  if (pool.reset(p.pool_size != 0 ? p.pool_size : static_cast<int32_t>(n)) == 0) return 0;
  if (open_list.set_up(p.open_capacity != 0 ? static_cast<uint32_t>(p.open_capacity) : n) == 0) return 0;
  if (!fit_array(open_orders, orders_held, open_list.capacity)) return 0;
  closed_set.resize(static_cast<uint32_t>(p.hash_bits));
  if (closed_set.buckets == nullptr) return 0;
  // Never cleared: an entry holds only for a node the search has taken.
  if (!fit_array(cells, cells_held, n)) return 0;

  params = p;
  if (!(params.weight < 1.0f)) params.weight = 1.0f;  // not a number too
  if (params.weight < 0.0f) params.weight = 0.0f;
  result = nullptr;
  finished = 1;
  first_taken = 0;
  prepared = true;
  return 1;
}

void Planner::release_grid() {
  if (cost_grid == nullptr) return;
  free_array(cost_grid, cost_held);
  free_array(cells, cells_held);
  prepared = false;
  params = PlannerParams{};
  result = nullptr;
}

void Planner::begin() {
  reset();
  result = nullptr;
  finished = 0;
  first_taken = static_cast<uint32_t>(pool.used);
  expanded = flooded = 0;
}

bool Planner::goal_reachable() {
  const uint32_t goal = cell_of(params.goal_x, params.goal_y);
  if (cost_grid[goal] == -1.0f) return false;
  // Passable costs lie at 1 or above, and a mark negates one: a marked
  // cell's lies at -1 or below, a blocked one's is -1 (so a cost of exactly 1,
  // one tiny beside the largest, marks as -1 too). Every cell marked is listed
  // in the slots, in order, to take the marks back; the cells still to step
  // from are stacked in the node numbers (any number there names no node of
  // the search that begins after: a node found through its cell's entry must
  // stand on that cell). The start is the first, marked only when passable:
  // no step enters it, and every other cell listed was passable. The
  // walk steps first to the neighbour nearest the goal, so on open ground it
  // reaches the goal in about as many cells as the distance; with no way
  // through, it marks the start's region once.
  uint32_t listed = 0, stacked = 0;
  const auto mark = [&](uint32_t cell) {
    if (cost_grid[cell] != -1.0f) cost_grid[cell] = -cost_grid[cell];
    cells[listed++].slot = cell;
    cells[stacked++].node = cell;
  };
  const uint32_t start = cell_of(params.start_x, params.start_y);
  const bool start_open = cost_grid[start] != -1.0f;
  mark(start);
  const auto width = static_cast<uint32_t>(params.width);
  bool reached = false;
  while (stacked > 0 && !reached) {
    const uint32_t cell = cells[--stacked].node;
    const int32_t x = static_cast<int32_t>(cell % width), y = static_cast<int32_t>(cell / width);
    // The passable unmarked neighbours, farthest from the goal first.
    struct Next {
      uint32_t cell;
      int64_t distance;
    } next[8];
    int count = 0;
    for (const Step& step : neighbours) {
      if (step.diagonal && !params.diagonal_moves) continue;
      const int32_t nx = x + step.dx, ny = y + step.dy;
      if (nx < 0 || nx >= params.width || ny < 0 || ny >= params.height) continue;
      const uint32_t entered = cell_of(nx, ny);
      if (!(cost_grid[entered] > 0.0f)) continue;  // blocked or marked
      if (entered == goal) {
        reached = true;
        break;
      }
      Next n{entered, distance(params.goal_x, nx) + distance(params.goal_y, ny)};
      int at = count++;
      for (; at > 0 && next[at - 1].distance < n.distance; --at) next[at] = next[at - 1];
      next[at] = n;
    }
    for (int k = 0; k < count && !reached; ++k) mark(next[k].cell);
  }
  for (uint32_t i = start_open ? 0 : 1; i < listed; ++i) cost_grid[cells[i].slot] = -cost_grid[cells[i].slot];
  flooded = listed;
  return reached;
}

void Planner::reset() {
  // Every node of both containers goes back: the closed set's by its count,
  // without walking its chains.
  for (int64_t n = int64_t{open_list.count()} + closed_nodes; n > 0; --n) pool.give_back();
  open_list.clear();
  closed_set.zero_buckets();
  closed_nodes = 0;
  finished = 1;
  result = nullptr;
}

float Planner::path_cost() const { return result != nullptr ? result->g : -1.0f; }

int32_t Planner::path_length() const { return chain_length(); }

int32_t Planner::chain_length() const {
  const int64_t limit = int64_t{params.width} * params.height;
  int64_t n = 0;
  for (const Node* node = result; node != nullptr; node = node->parent) {
    if (++n > limit) return 0;
  }
  return static_cast<int32_t>(n);
}

int32_t Planner::open_count() const { return static_cast<int32_t>(open_list.count()); }

int32_t Planner::closed_count() const { return closed_nodes; }

bool Planner::lesser_child(uint32_t child) const {
  return ahead(open_list.element_at(child + 1), open_orders[child + 1], open_list.element_at(child), open_orders[child]);
}

void Planner::place(uint32_t position, Node* node, uint64_t order) {
  open_list.element_at(position) = node;
  open_orders[position] = order;
  entry_of(node).slot = position;
}

void Planner::sift_up(uint32_t position, Node* node, uint64_t order) {
  while (position > 0) {
    const uint32_t parent = (position - 1) / 2;
    if (!ahead(node, order, open_list.element_at(parent), open_orders[parent])) break;
    place(position, open_list.element_at(parent), open_orders[parent]);
    position = parent;
  }
  place(position, node, order);
}

void Planner::sift_down(uint32_t position, Node* node, uint64_t order) {
  const uint32_t n = open_list.count();
  for (;;) {
    uint32_t child = 2 * position + 1;
    if (child >= n) break;
    if (child + 1 < n && lesser_child(child)) ++child;
    if (!ahead(open_list.element_at(child), open_orders[child], node, order)) break;
    place(position, open_list.element_at(child), open_orders[child]);
    position = child;
  }
  place(position, node, order);
}

bool Planner::open_push(Node* node) {
  CellEntry& entry = entry_of(node);
  if (open_list.full()) {
    entry.node = no_node;
    return false;
  }
  entry.node = pool.number_of(node);
  open_list.append(node);
  sift_up(open_list.count() - 1, node, next_order++);
  return true;
}

Node* Planner::open_pop() {
  if (open_list.count() == 0) return nullptr;
  Node* const top = open_list.element_at(0);
  Node* const last = open_list.remove_last();
  const uint32_t n = open_list.count();
  if (n == 0) return top;
  const uint64_t last_order = open_orders[n];
  // The hole at the top sinks along the lesser children to a leaf, where the
  // last node fills it and rises: one comparison per level on the way down.
  uint32_t hole = 0;
  for (uint32_t child = 1; child < n; child = 2 * hole + 1) {
    if (child + 1 < n && lesser_child(child)) ++child;
    place(hole, open_list.element_at(child), open_orders[child]);
    hole = child;
  }
  sift_up(hole, last, last_order);
  return top;
}

void Planner::open_renew(Node* node) {
  const uint64_t order = next_order++;
  sift_up(entry_of(node).slot, node, order);
  sift_down(entry_of(node).slot, node, order);
}

void Planner::close(Node* node) {
  Node* const head = closed_set.buckets[closed_set.bucket_of(node->x, node->y)];
  if (head != nullptr) entry_of(head).slot = closed_mark | cell_of(node->x, node->y);
  entry_of(node).slot = closed_mark | chain_head;
  closed_nodes += closed_set.insert_new(node);
}

void Planner::reopen(Node* node) {
  const uint32_t before = entry_of(node).slot & ~closed_mark;
  Node** const link = before == chain_head ? &closed_set.buckets[closed_set.bucket_of(node->x, node->y)]
                                           : &pool.taken(cells[before].node)->next_in_bucket;
  *link = node->next_in_bucket;
  if (*link != nullptr) entry_of(*link).slot = closed_mark | before;
  --closed_nodes;
}

void AStarPlanner::begin() {
  Planner::begin();
  if (!ready() || !goal_reachable()) return;
  Node* const start = pool.take();
  if (start == nullptr) return;
  *start = Node{nullptr, params.start_x, params.start_y, 0.0f, 0.0f, nullptr};
  open_push(start);
}

int32_t AStarPlanner::search() {
  const float factor = params.diagonal_cost_sqrt2 ? diagonal_factor : 1.0f;
  const float weight = params.weight;
  for (;;) {
    Node* const current = ready() ? open_pop() : nullptr;
    if (current == nullptr) {
      finished = 1;
      return 1;
    }
    ++expanded;
    const int32_t x = current->x, y = current->y;
    if (x == params.goal_x && y == params.goal_y) {
      close(current);
      result = current;
      finished = 1;
      return 1;
    }
    for (const Step& step : neighbours) {
      if (step.diagonal && !params.diagonal_moves) continue;
      const int32_t nx = x + step.dx, ny = y + step.dy;
      if (nx < 0 || nx >= params.width || ny < 0 || ny >= params.height) continue;
      const uint32_t cell = cell_of(nx, ny);
      const float cell_cost = cost_grid[cell];
      if (cell_cost == -1.0f) continue;
      const float g = step.diagonal ? current->g + factor * cell_cost : current->g + cell_cost;
      const float h = static_cast<float>(distance(params.goal_x, nx) + distance(params.goal_y, ny));
      float t = h - g;
      t = weight * t;
      const float f = g + t;

      Node* node = node_at(cell, nx, ny);
      if (node != nullptr) {
        if (!(g < node->g)) continue;
        node->parent = current;
        node->g = g;
        node->f = f;
        if (is_closed(cells[cell].slot)) {
          reopen(node);
          open_push(node);
        } else {
          open_renew(node);
        }
        continue;
      }
      node = pool.take();
      if (node == nullptr) continue;
      *node = Node{current, nx, ny, f, g, nullptr};
      open_push(node);
    }
    close(current);
  }
}
