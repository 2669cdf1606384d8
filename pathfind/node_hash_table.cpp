/*
 * Chains search nodes into buckets chosen by cell and walks or unlinks them with a cursor. The
 * table owns only its bucket array, so freeing or copying it leaves the nodes alone. When that
 * array cannot be had, buckets is null and bucket_count answers 0, which turns the loops over
 * buckets into no-ops. The cursor stands nowhere until find or first succeeds; until then its
 * other moves answer null.
 */
#include "pathfind/node_hash_table.h"

#include "pathfind/allocate_array.h"

namespace {

Node** allocate_buckets(uint32_t bits) {
  const uint32_t n = uint32_t{1} << bits;
  Node** buckets = allocate_array<Node*>(n);
  if (buckets != nullptr) {
    for (uint32_t i = 0; i < n; ++i) buckets[i] = nullptr;
  }
  return buckets;
}

}  // namespace

NodeHashTable::NodeHashTable() : buckets(allocate_buckets(0)) {}

NodeHashTable::NodeHashTable(const NodeHashTable& other) { copy_buckets(other); }

NodeHashTable& NodeHashTable::operator=(const NodeHashTable& other) {
  // Releasing first would destroy the heads a self-assignment still has to copy.
  if (&other != this) {
    release_buckets();
    copy_buckets(other);
  }
  return *this;
}

NodeHashTable::~NodeHashTable() { release_buckets(); }

uint32_t NodeHashTable::resize(uint32_t requested_bits) {
  uint32_t used = requested_bits > 24 ? 24 : requested_bits;
  // Even, so that x and y get equal shares: 9 becomes 8, four bits each.
  used &= ~uint32_t{1};
  if (buckets != nullptr && used == bits) {
    zero_buckets();
    return used;
  }
  release_buckets();
  buckets = allocate_buckets(used);
  bits = used;
  return used;
}

uint32_t NodeHashTable::bucket_of(int32_t x, int32_t y) const {
  const uint32_t half = bits / 2;
  const uint32_t mask = (uint32_t{1} << half) - 1;
  // With bits 8 the mask is 15: cell (18, 5) gives 2 | 5 << 4 = 82, and so does (2, 21). Cells can
  // share a bucket, so find compares coordinates.
  return (static_cast<uint32_t>(x) & mask) | ((static_cast<uint32_t>(y) & mask) << half);
}

int32_t NodeHashTable::insert(Node* node) {
  if (node == nullptr || buckets == nullptr) return 0;
  for (const Node* n = buckets[bucket_of(node->x, node->y)]; n != nullptr; n = n->next_in_bucket) {
    // Compares addresses, not cells: a second node of the same cell is accepted, and find then
    // meets the newer one first.
    if (n == node) return 0;
  }
  return insert_new(node);
}

int32_t NodeHashTable::insert_new(Node* node) {
  if (node == nullptr || buckets == nullptr) return 0;
  Node*& head = buckets[bucket_of(node->x, node->y)];
  node->next_in_bucket = head;
  head = node;
  return 1;
}

void NodeHashTable::zero_buckets() {
  for (uint32_t b = 0; b < bucket_count(); ++b) buckets[b] = nullptr;
}

void NodeHashTable::clear(NodeFactory& pool) {
  for (uint32_t b = bucket_count(); b-- > 0;) {
    // The pool only counts, so which node goes back does not matter.
    for (const Node* n = buckets[b]; n != nullptr; n = n->next_in_bucket) pool.give_back();
  }
  zero_buckets();
}

int32_t NodeHashTable::count() const {
  int32_t total = 0;
  for (uint32_t b = 0; b < bucket_count(); ++b) {
    for (const Node* n = buckets[b]; n != nullptr; n = n->next_in_bucket) ++total;
  }
  return total;
}

void NodeHashTable::release_buckets() {
  delete[] buckets;
  buckets = nullptr;
}

void NodeHashTable::copy_buckets(const NodeHashTable& other) {
  bits = other.bits;
  buckets = other.buckets != nullptr ? allocate_buckets(bits) : nullptr;
  for (uint32_t b = 0; b < bucket_count(); ++b) buckets[b] = other.buckets[b];
}

Node* NodeHashIterator::find(int32_t x, int32_t y) {
  if (table == nullptr || table->buckets == nullptr) return nullptr;
  bucket = table->bucket_of(x, y);
  // link is the address of the pointer leading to the current node, a bucket head or a
  // predecessor's field, so unlinking needs no special case for the head.
  link = &table->buckets[bucket];
  while (*link != nullptr && ((*link)->x != x || (*link)->y != y)) link = &(*link)->next_in_bucket;
  current = *link;
  return current;
}

Node* NodeHashIterator::erase() {
  if (current == nullptr) return nullptr;
  *link = current->next_in_bucket;
  return current;
}

Node* NodeHashIterator::first() {
  if (table == nullptr || table->buckets == nullptr) return nullptr;
  return seek_from(0);
}

Node* NodeHashIterator::next() {
  if (current == nullptr) return nullptr;
  if (current->next_in_bucket != nullptr) {
    link = &current->next_in_bucket;
    current = *link;
    return current;
  }
  return seek_from(bucket + 1);
}

Node* NodeHashIterator::erase_and_next() {
  if (current == nullptr) return nullptr;
  Node* const unlinked = current;
  *link = unlinked->next_in_bucket;
  // link stays put: after the unlinking it already leads to the successor.
  if (*link != nullptr) {
    current = *link;
  } else {
    seek_from(bucket + 1);
  }
  return unlinked;
}

Node* NodeHashIterator::seek_from(uint32_t from) {
  const uint32_t n = table->bucket_count();
  for (uint32_t b = from; b < n; ++b) {
    if (table->buckets[b] != nullptr) {
      bucket = b;
      link = &table->buckets[b];
      current = *link;
      return current;
    }
  }
  // Also reached when `from` is past the last bucket; bucket and link keep their old values.
  current = nullptr;
  return nullptr;
}
