// NetList: the session's doubly linked list {head, tail, count}.
//
// Every node type begins with prev and next pointers. Nodes are appended at
// the tail and unlinked wherever they stand; the list owns its nodes and
// frees them (a node's own members, such as a player's inbox, go with it).
// All access happens under the session mutex.
#pragma once

#include <cstdint>

template <class Node>
struct NetList {
  Node* head = nullptr;
  Node* tail = nullptr;
  int32_t count = 0;

  NetList() = default;
  NetList(const NetList&) = delete;
  NetList& operator=(const NetList&) = delete;
  ~NetList() { clear(); }

  void append(Node* node) {
    node->prev = tail;
    node->next = nullptr;
    if (tail) tail->next = node; else head = node;
    tail = node;
    ++count;
  }

  // Unlinks the node and hands it back to the caller.
  Node* unlink(Node* node) {
    if (node->prev) node->prev->next = node->next; else head = node->next;
    if (node->next) node->next->prev = node->prev; else tail = node->prev;
    node->prev = node->next = nullptr;
    --count;
    return node;
  }

  void remove(Node* node) { delete unlink(node); }
  Node* take_head() { return head ? unlink(head) : nullptr; }
  Node* take_tail() { return tail ? unlink(tail) : nullptr; }

  void clear() {
    while (head) remove(head);
  }
};
