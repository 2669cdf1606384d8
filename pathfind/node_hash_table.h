// NodeHashTable: the closed set, a table of search nodes keyed by cell that
// stores nothing of its own: nodes are chained through their next_in_bucket
// field, newest first. NodeHashIterator is a cursor on one table that can
// unlink the node it stands on.
//
// A table has 2^bits buckets, bits even and at most 24. With half = bits / 2,
// the low half bits of x give the low bits of a cell's bucket number and the
// low half bits of y the high bits.
#pragma once

#include <cstdint>

#include "pathfind/node_factory.h"

class NodeHashTable {
 public:
  NodeHashTable();  // bits 0: one empty bucket
  NodeHashTable(const NodeHashTable& other);
  NodeHashTable& operator=(const NodeHashTable& other);
  virtual ~NodeHashTable();

  // Drops every chain and leaves 2^bits empty buckets, in the array it has
  // when that is of the same size, else in one allocated anew; a request
  // above 24 (compared unsigned) gives 24, an odd one the even value below.
  // Answers the bits used; buckets is null when the array cannot be had.
  uint32_t resize(uint32_t requested_bits);

  uint32_t bucket_of(int32_t x, int32_t y) const;

  // Chains the node into its bucket: 1 = inserted; 0 for a null node or one
  // already in that chain.
  int32_t insert(Node* node);
  // Chains a node the caller knows to be in no chain of this table: the same
  // as insert without walking the chain to look for it.
  int32_t insert_new(Node* node);

  void zero_buckets();
  // Gives one node back to the pool per chained node and empties every bucket.
  void clear(NodeFactory& pool);
  int32_t count() const;
  void release_buckets();
  // Takes the other's bits and a new bucket array holding copies of its heads;
  // the two tables then share the chained nodes.
  void copy_buckets(const NodeHashTable& other);

  uint32_t bucket_count() const { return buckets != nullptr ? uint32_t{1} << bits : 0; }

  Node** buckets = nullptr;
  uint32_t bits = 0;
};

class NodeHashIterator {
 public:
  explicit NodeHashIterator(NodeHashTable* table) : table(table) {}

  // The node of cell (x, y) or null; the cursor stands on it.
  Node* find(int32_t x, int32_t y);
  // Unlinks the current node from its chain and answers it (null without one).
  // The cursor keeps current and link.
  Node* erase();
  // The first node of the lowest-numbered non-empty bucket, or null.
  Node* first();
  // The node after the current one, in chain then bucket order, or null.
  Node* next();
  // Unlinks the current node, moves to the one after it and answers the
  // unlinked node.
  Node* erase_and_next();

  NodeHashTable* table;
  uint32_t bucket = 0;
  Node* current = nullptr;
  Node** link = nullptr;

 private:
  // Stands on the head of the first non-empty bucket from `from` on.
  Node* seek_from(uint32_t from);
};
