// The search node and the pool that hands nodes out.
//
// Every node of a search is had when the pool is reset (once per planner
// set-up), all in one block, which a later reset keeps while its count fits.
// A search only takes nodes, in order, and the owner gives them back by
// count, all at once, so the next search starts again from nodes[0]. Nothing
// is allocated while a search runs. Neither the block nor `nodes` is written
// before it is used: a node is written when it is taken, and nodes[i] is set
// to the block's i-th node when that node is first handed out, so a search
// touches only the memory of the nodes it takes (on a large grid, a fraction
// of the whole).
#pragma once

#include <cstdint>

struct Node {
  Node* parent;          // the node this one was reached from; null at the start
  int32_t x, y;          // the cell
  float f;               // score ordering the open list
  float g;               // cost of the path so far
  Node* next_in_bucket;  // next node of the same closed-set chain
};

class NodeFactory {
 public:
  NodeFactory() = default;
  NodeFactory(const NodeFactory&) = delete;
  NodeFactory& operator=(const NodeFactory&) = delete;
  virtual ~NodeFactory();

  // Replaces the pool by `count` fresh nodes, none used, in the blocks it has
  // when they hold that many. A count of 0 or below answers 0 and keeps the
  // pool; a failed allocation answers 0 and leaves an empty pool.
  int32_t reset(int32_t count);

  // nodes[used], counted as used; null when the pool is spent.
  Node* take();
  // One node fewer in use (never below 0).
  void give_back();

  // The node handed out i-th since the last reset (i below used), and the
  // number of a node handed out.
  Node* taken(uint32_t i) const { return block + i; }
  uint32_t number_of(const Node* node) const { return static_cast<uint32_t>(node - block); }

  int32_t count = 0;
  Node** nodes = nullptr;
  int32_t used = 0;

 private:
  void release();

  Node* block = nullptr;  // the nodes themselves; nodes[] points into it
  uint64_t nodes_held = 0, block_held = 0;  // elements the two blocks have room for
};
