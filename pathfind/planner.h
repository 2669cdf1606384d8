// The grid path planner: `Planner` owns what a search needs (its parameters,
// a normalised cost grid, a node pool, the open list and the closed set, and
// the result), and `AStarPlanner` runs a weighted A* search over it.
//
// Cell (x, y) lies at index y * width + x. Each step enters a neighbouring
// cell and costs that cell's normalised cost, 1 + cost / largest cost (so more
// than 1 and at most 2; blocked cells hold -1). Nodes leave the open list in
// order of the score f = g + weight * (h - g), h the Manhattan distance to the
// goal, and among equal scores in the order they entered it. With weight 0
// the search orders by path cost alone, with 0.5 as plain A*, with 1 by the
// distance estimate alone; up to 0.5 and without diagonal moves the path found
// is a cheapest one. Above 0.5 a closed cell may be reached again more
// cheaply: it is reopened and expanded again, as often as that happens.
//
// Beside the open list and the closed set the planner keeps an index with one
// entry per cell: the number of the cell's node in the pool and where it is (a
// slot of the open list, or in the closed set the cell of the node before it
// in its bucket's chain). An entry holds only when its number is one the pool
// handed out since the search began and that node stands on the cell: every
// node a search takes writes its cell's entry at once, so an entry left from
// an earlier search, or from a set-up of another width, can never pass for a
// node of this one. The index is therefore never cleared, nor written where a search
// does not go. It lets a search find a cell's node, and take a closed node out
// of its chain, without looking through either container, and keeps the open
// list as a binary heap ordered by (f, entry order), each position's entry
// order kept beside it, which expands nodes in exactly the order of a list
// sorted by f in which a node goes in front of every node of equal f.
//
// Every block (the normalised grid, the pool's, the open list's, the entry
// orders, the index and the buckets) is kept from one set-up to the next
// while it holds what that set-up needs, and allocated anew when it does not;
// the destructor frees them. A planner is ready to search only once a set-up
// has had every one of its blocks: one that fails on the way leaves it unready
// whatever it kept, and the next set-up that succeeds answers exactly as a new
// planner would.
#pragma once

#include <cstdint>

#include "pathfind/fixed_deque.h"
#include "pathfind/node_factory.h"
#include "pathfind/node_hash_table.h"

struct PlannerParams {
  int32_t start_x, start_y;
  int32_t goal_x, goal_y;
  uint8_t diagonal_cost_sqrt2;  // a diagonal step costs 1.4142137 times the entered cell
  uint8_t diagonal_moves;       // the four diagonal neighbours are searched too
  int32_t pool_size;            // nodes in the pool; 0 = width * height
  int32_t open_capacity;        // slots of the open list; 0 = width * height
  int32_t hash_bits;            // 2^hash_bits closed-set buckets
  float weight;                 // 0 .. 1
  int32_t width, height;
  const double* grid;           // width * height costs, 0 or less = blocked; borrowed
};

class Planner {
 public:
  Planner();
  Planner(const Planner&) = delete;
  Planner& operator=(const Planner&) = delete;
  virtual ~Planner();

  // Validates the parameters, normalises the grid and sizes every container:
  // 1 = ready. Start or goal outside the grid, start equal to goal, more than
  // INT32_MAX cells, a negative pool or open-list size or a missing grid are
  // refused with nothing changed. A grid without a passable cell, or storage
  // that cannot be had, answers 0 and leaves the planner unready, with its
  // parameters zeroed, until the next successful set-up; a grid without a
  // passable cell changes none of the blocks.
  int32_t setup(const PlannerParams& params);
  // The same, reading the width * height costs from `costs` in place of
  // params.grid.
  int32_t setup(const PlannerParams& params, const float* costs);

  // Starts a search from empty containers (result null, finished 0). A planner
  // that is not set up starts a search that finds no path.
  virtual void begin();
  virtual int32_t search() = 0;
  // Gives every node of the open list and the closed set back to the pool and
  // empties both; finished 1, result null.
  virtual void reset();

  float path_cost() const;       // the result's g, or -1
  int32_t path_length() const;   // nodes on the result's chain, or 0
  int32_t open_count() const;
  int32_t closed_count() const;
  // The work of the last search: the nodes it expanded (a node reopened counts
  // each time), and the cells its reachability walk marked before it (0 for
  // a blocked goal).
  int64_t expanded_count() const { return expanded; }
  int64_t flooded_count() const { return flooded; }
  // Frees the cost grid (and the cell index) and zeroes the parameters and the
  // result; the planner then needs a new set-up.
  void release_grid();
  // Whether a search can run: the last set-up succeeded and nothing was
  // released since.
  bool ready() const { return prepared; }

  uint8_t finished = 1;
  NodeFactory pool;
  PlannerParams params = {};
  float* cost_grid = nullptr;
  FixedDeque<Node*> open_list;
  NodeHashTable closed_set;
  Node* result = nullptr;

 protected:
  struct CellEntry {
    uint32_t node;  // the pool's number of the cell's node, or no_node
    uint32_t slot;  // its open-list position, or closed_mark | what points at it in its chain
  };
  static constexpr uint32_t no_node = UINT32_MAX;
  // A closed node's slot: the mark and the cell of the node chained before it
  // (newer), whose next_in_bucket points at it, or chain_head when its
  // bucket's head does. Open-list positions and cells lie below 2^31 - 1.
  static constexpr uint32_t closed_mark = uint32_t{1} << 31;
  static constexpr uint32_t chain_head = closed_mark - 1;
  static bool is_closed(uint32_t slot) { return slot >= closed_mark; }

  CellEntry& entry_of(const Node* node) { return cells[cell_of(node->x, node->y)]; }
  // The node of cell (x, y), at index `cell`, in this search, or null.
  Node* node_at(uint32_t cell, int32_t x, int32_t y) const {
    const uint32_t number = cells[cell].node;
    // Below first_taken the difference wraps round to a large number.
    if (number - first_taken >= static_cast<uint32_t>(pool.used) - first_taken) return nullptr;
    Node* const node = pool.taken(number);
    return node->x == x && node->y == y ? node : nullptr;
  }
  uint32_t cell_of(int32_t x, int32_t y) const {
    return static_cast<uint32_t>(y) * static_cast<uint32_t>(params.width) + static_cast<uint32_t>(x);
  }

  // The open list as a heap. push answers false (and the node is in no
  // container) when the list is full.
  bool open_push(Node* node);
  Node* open_pop();
  // The node got a new f and enters the list anew: it moves to its place.
  void open_renew(Node* node);
  // Chains the node into the closed set, newest first; the entries of it and
  // of the node after it note what points at each.
  void close(Node* node);
  // Takes a closed node out of its chain through what its entry notes.
  void reopen(Node* node);

  // The result's chain length, 0 when it does not end within the grid's cells.
  int32_t chain_length() const;
  // Whether a path from the start can reach the goal at all: the goal is
  // passable and a walk from the start through passable cells (side by side,
  // and corner to corner with diagonal moves), each cell at most once and
  // the neighbour nearest the goal first, reaches it. Linear in the cells it
  // marks, it runs before a search begins: it marks a cell by negating its
  // cost and keeps its lists in the cell index, whose entries hold nothing
  // until the search takes a node, and takes every mark back before it
  // answers.
  bool goal_reachable();

  CellEntry* cells = nullptr;
  // Beside each open-list position: when its node last entered the list.
  uint64_t* open_orders = nullptr;
  uint64_t next_order = 0;
  int32_t closed_nodes = 0;
  int64_t expanded = 0, flooded = 0;
  // The pool's used count when the search began (above 0 when nodes the open
  // list dropped are still counted as used): the search's nodes are numbered
  // from here.
  uint32_t first_taken = 0;

 private:
  template <class Cost>
  int32_t setup_from(const PlannerParams& params, const Cost* costs);

  // Whether the node at open-list position child + 1 comes before the one at child.
  bool lesser_child(uint32_t child) const;
  void place(uint32_t position, Node* node, uint64_t order);
  void sift_up(uint32_t position, Node* node, uint64_t order);
  void sift_down(uint32_t position, Node* node, uint64_t order);

  bool prepared = false;
  // Elements the kept blocks have room for.
  uint64_t cost_held = 0, cells_held = 0, orders_held = 0;
};

class AStarPlanner : public Planner {
 public:
  // Takes the start node only when goal_reachable: a goal no path reaches is
  // answered without a search, since above weight 0.5 the search would close
  // the start's whole region again and again before giving up.
  void begin() override;
  // Runs the search to completion; the result is the goal node or null.
  int32_t search() override;
};
