#include "pathfind/node_factory.h"

#include "pathfind/allocate_array.h"

NodeFactory::~NodeFactory() { release(); }

void NodeFactory::release() {
  free_array(nodes, nodes_held);
  free_array(block, block_held);
  count = 0;
}

int32_t NodeFactory::reset(int32_t new_count) {
  if (new_count <= 0) return 0;
  used = 0;
  count = 0;
  // One block for all the nodes: a million separate allocations cost more
  // than the search that uses them.
  const uint64_t n = static_cast<uint64_t>(new_count);
  if (!fit_array(nodes, nodes_held, n) || !fit_array(block, block_held, n)) {
    release();
    return 0;
  }
  count = new_count;
  return 1;
}

Node* NodeFactory::take() {
  if (nodes == nullptr || used >= count) return nullptr;
  nodes[used] = block + used;
  return nodes[used++];
}

void NodeFactory::give_back() {
  if (used > 0) --used;
}
