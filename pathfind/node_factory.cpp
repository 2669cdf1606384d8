#include "pathfind/node_factory.h"

#include <new>

#include "pathfind/allocate_array.h"

NodeFactory::~NodeFactory() { release(); }

void NodeFactory::release() {
  if (nodes != nullptr) {
    for (int32_t i = count - 1; i >= 0; --i) delete nodes[i];
    delete[] nodes;
  }
  nodes = nullptr;
  count = 0;
}

int32_t NodeFactory::reset(int32_t new_count) {
  if (new_count <= 0) return 0;
  release();
  used = 0;
  nodes = allocate_array<Node*>(static_cast<uint64_t>(new_count));
  if (nodes == nullptr) return 0;
  for (int32_t i = 0; i < new_count; ++i) {
    nodes[i] = new (std::nothrow) Node{};
    if (nodes[i] == nullptr) {
      count = i;
      release();
      return 0;
    }
  }
  count = new_count;
  return 1;
}

Node* NodeFactory::take() {
  if (nodes == nullptr || used >= count) return nullptr;
  return nodes[used++];
}

void NodeFactory::give_back() {
  if (used > 0) --used;
}
