// The node pool, the open list's fixed deque and the closed set's hash table.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <vector>

#include "pathfind/fixed_deque.h"
#include "pathfind/node_factory.h"
#include "pathfind/node_hash_table.h"

namespace {

TEST(NodeFactory, HandsOutItsNodesInOrderAndAgainAfterGivingBack) {
  NodeFactory pool;
  EXPECT_EQ(pool.take(), nullptr);
  ASSERT_EQ(pool.reset(3), 1);
  Node* const first = pool.take();
  EXPECT_EQ(first, pool.nodes[0]);
  EXPECT_EQ(pool.take(), pool.nodes[1]);
  EXPECT_EQ(pool.take(), pool.nodes[2]);
  EXPECT_EQ(pool.take(), nullptr);
  for (int i = 0; i < 4; ++i) pool.give_back();  // the fourth finds none in use
  EXPECT_EQ(pool.used, 0);
  EXPECT_EQ(pool.take(), first);
}

TEST(NodeFactory, RefusesCountsOfZeroAndBelowKeepingThePool) {
  NodeFactory pool;
  ASSERT_EQ(pool.reset(2), 1);
  Node** const nodes = pool.nodes;
  pool.take();
  for (const int32_t count : {0, -1, INT32_MIN}) {
    EXPECT_EQ(pool.reset(count), 0) << count;
    EXPECT_EQ(pool.nodes, nodes);
    EXPECT_EQ(pool.count, 2);
    EXPECT_EQ(pool.used, 1);
  }
}

// The list's elements in logical order.
std::vector<Node*> contents(const FixedDeque<Node*>& list) {
  std::vector<Node*> out;
  for (uint32_t i = 0; i < list.count(); ++i) out.push_back(list.element_at(i));
  return out;
}

// The same operations on a FixedDeque and a std::deque, positions drawn a
// little past the ends so refusals are exercised too.
TEST(FixedDeque, MatchesStdDequeUnderRandomOperations) {
  Node nodes[64];
  std::mt19937 random(19);
  for (uint32_t capacity = 1; capacity <= 9; ++capacity) {
    SCOPED_TRACE(capacity);
    FixedDeque<Node*> list;
    ASSERT_EQ(list.set_up(capacity), 1);
    std::deque<Node*> model;
    for (int op = 0; op < 10000; ++op) {
      Node* const element = &nodes[random() % 64];
      const uint32_t n = static_cast<uint32_t>(model.size());
      const uint32_t position = random() % (n + 3);
      switch (random() % 5) {
        case 0:
          list.append(element);
          if (n < capacity) model.push_back(element);
          break;
        case 1:
          if (n > 0) {
            ASSERT_EQ(list.remove_last(), model.back());
            model.pop_back();
          } else {
            ASSERT_EQ(list.remove_last(), nullptr);
          }
          break;
        case 2: {
          const bool valid = position <= n && n < capacity;
          ASSERT_EQ(list.insert_at(position, element), valid ? 1 : 0) << "insert at " << position;
          if (valid) model.insert(model.begin() + position, element);
          break;
        }
        case 3: {
          const bool valid = position < n;
          ASSERT_EQ(list.remove_at(position), valid ? 1 : 0) << "remove at " << position;
          if (valid) model.erase(model.begin() + position);
          break;
        }
        default:
          if (random() % 50 == 0) {
            list.clear();
            model.clear();
          }
      }
      ASSERT_EQ(contents(list), std::vector<Node*>(model.begin(), model.end())) << "operation " << op;
      ASSERT_EQ(list.empty != 0, model.empty());
      ASSERT_LT(list.head, capacity);
      ASSERT_LT(list.tail, capacity);
    }
  }
}

// Fills a list of capacity 4 so that its head stands at `head` with `n` elements.
void fill_from(FixedDeque<Node*>& list, Node* nodes, uint32_t head, uint32_t n) {
  list.set_up(4);
  list.head = list.tail = head;
  for (uint32_t i = 0; i < n; ++i) list.append(&nodes[i]);
}

TEST(FixedDeque, SlotsAfterChangesAtTheEndsAndInside) {
  Node a[4];
  FixedDeque<Node*> list;

  // Four appends fill a list of capacity 4; a fifth and any insertion are refused.
  fill_from(list, a, 0, 4);
  EXPECT_EQ(list.head, list.tail);
  EXPECT_EQ(list.empty, 0);
  EXPECT_EQ(list.count(), 4u);
  list.append(&a[0]);
  for (uint32_t position = 0; position <= 5; ++position) EXPECT_EQ(list.insert_at(position, &a[0]), 0);
  EXPECT_EQ(contents(list), (std::vector<Node*>{&a[0], &a[1], &a[2], &a[3]}));

  // Inserting at the front of a list whose head is slot 0 wraps to the last slot.
  fill_from(list, a, 0, 2);
  ASSERT_EQ(list.insert_at(0, &a[3]), 1);
  EXPECT_EQ(list.head, 3u);
  EXPECT_EQ(list.items[3], &a[3]);
  EXPECT_EQ(contents(list), (std::vector<Node*>{&a[3], &a[0], &a[1]}));

  // On a wrapped list the first and the last positions leave from the ends.
  fill_from(list, a, 2, 4);  // slots 2, 3, 0, 1
  ASSERT_EQ(list.remove_at(0), 1);
  EXPECT_EQ(list.head, 3u);
  ASSERT_EQ(list.remove_at(2), 1);
  EXPECT_EQ(list.tail, 1u);
  EXPECT_EQ(contents(list), (std::vector<Node*>{&a[1], &a[2]}));

  // An inside removal rebuilds the list from slot 0.
  fill_from(list, a, 3, 4);
  ASSERT_EQ(list.remove_at(1), 1);
  EXPECT_EQ(list.head, 0u);
  EXPECT_EQ(list.tail, 3u);
  EXPECT_EQ(contents(list), (std::vector<Node*>{&a[0], &a[2], &a[3]}));

  // An inside insertion into a list one short of full fills it from slot 0.
  fill_from(list, a, 2, 3);
  ASSERT_EQ(list.insert_at(2, &a[3]), 1);
  EXPECT_EQ(list.head, 0u);
  EXPECT_EQ(list.tail, 0u);
  EXPECT_EQ(list.empty, 0);
  EXPECT_EQ(contents(list), (std::vector<Node*>{&a[0], &a[1], &a[3], &a[2]}));
}

// Positions past the count are refused before they are turned into slots, even
// where they would land on the head or the tail slot.
TEST(FixedDeque, RefusesPositionsPastTheCount) {
  Node a[4];
  FixedDeque<Node*> list;
  fill_from(list, a, 1, 2);  // slots 1, 2; position 3 would fall on slot 0, 4 on the head
  for (const uint32_t position : {3u, 4u, 5u, 6u, UINT32_MAX}) {
    EXPECT_EQ(list.insert_at(position, &a[3]), 0) << position;
    EXPECT_EQ(list.remove_at(position), 0) << position;
  }
  EXPECT_EQ(list.remove_at(2), 0);
  EXPECT_EQ(contents(list), (std::vector<Node*>{&a[0], &a[1]}));

  FixedDeque<Node*> none;  // no storage at all
  none.append(&a[0]);
  EXPECT_EQ(none.insert_at(0, &a[0]), 0);
  EXPECT_EQ(none.remove_at(0), 0);
  EXPECT_EQ(none.count(), 0u);
}

TEST(NodeHashTable, ResizeClampsAndRoundsTheBits) {
  struct Case {
    int32_t requested;
    uint32_t bits;
  };
  for (const Case c : {Case{25, 24}, Case{7, 6}, Case{8, 8}, Case{1, 0}, Case{0, 0}, Case{-1, 24}}) {
    NodeHashTable table;
    EXPECT_EQ(table.resize(static_cast<uint32_t>(c.requested)), c.bits) << c.requested;
    EXPECT_EQ(table.bits, c.bits);
    ASSERT_NE(table.buckets, nullptr);
    EXPECT_EQ(table.buckets[(uint32_t{1} << c.bits) - 1], nullptr);
  }
  NodeHashTable table;
  table.resize(8);
  EXPECT_EQ(table.bucket_of(17, 3), 49u);
  EXPECT_EQ(table.bucket_of(1, 19), 49u);
  EXPECT_EQ(table.bucket_of(-1, -1), 255u);
}

// 40 nodes in a table of 4 buckets, so every chain holds several.
struct ChainedTable : testing::Test {
  Node nodes[40];
  NodeHashTable table;
  void SetUp() override {
    table.resize(2);
    for (int32_t i = 0; i < 40; ++i) {
      nodes[i] = Node{nullptr, i % 7, i / 7, 0.0f, 0.0f, nullptr};
      ASSERT_EQ(table.insert(&nodes[i]), 1);
    }
  }
  std::vector<Node*> walk() {
    std::vector<Node*> seen;
    NodeHashIterator it(&table);
    for (Node* n = it.first(); n != nullptr; n = it.next()) seen.push_back(n);
    return seen;
  }
};

TEST_F(ChainedTable, InsertRefusesNullAndNodesAlreadyChained) {
  EXPECT_EQ(table.insert(nullptr), 0);
  EXPECT_EQ(table.insert(&nodes[0]), 0);  // deep in its chain
  EXPECT_EQ(table.insert(&nodes[39]), 0);  // the head of its chain
  EXPECT_EQ(table.count(), 40);
  EXPECT_EQ(walk().size(), 40u);
}

TEST_F(ChainedTable, IteratorVisitsBucketsInOrderAndChainsNewestFirst) {
  const std::vector<Node*> seen = walk();
  ASSERT_EQ(seen.size(), 40u);
  EXPECT_EQ(std::set<Node*>(seen.begin(), seen.end()).size(), 40u);
  for (size_t i = 1; i < seen.size(); ++i) {
    const uint32_t b0 = table.bucket_of(seen[i - 1]->x, seen[i - 1]->y);
    const uint32_t b1 = table.bucket_of(seen[i]->x, seen[i]->y);
    EXPECT_TRUE(b0 < b1 || (b0 == b1 && seen[i - 1] > seen[i])) << i;
  }
}

TEST_F(ChainedTable, FindAndEraseUnlinkOneNode) {
  NodeHashIterator it(&table);
  EXPECT_EQ(it.find(6, 9), nullptr);
  for (Node* target : {&nodes[17], &nodes[39], &nodes[0]}) {  // inside, a head, a chain's end
    EXPECT_EQ(it.find(target->x, target->y), target);
    EXPECT_EQ(it.erase(), target);
    EXPECT_EQ(it.find(target->x, target->y), nullptr);
  }
  EXPECT_EQ(it.erase(), nullptr);
  EXPECT_EQ(table.count(), 37);
}

TEST_F(ChainedTable, EraseAndNextEmptiesTheTableInWalkOrder) {
  const std::vector<Node*> order = walk();
  NodeHashIterator it(&table);
  it.first();
  std::vector<Node*> erased;
  while (Node* n = it.erase_and_next()) erased.push_back(n);
  EXPECT_EQ(erased, order);
  EXPECT_EQ(table.count(), 0);
  EXPECT_EQ(it.first(), nullptr);
}

TEST_F(ChainedTable, ClearGivesOneNodeBackPerChainedNode) {
  NodeFactory pool;
  pool.reset(50);
  for (int i = 0; i < 45; ++i) pool.take();
  table.clear(pool);
  EXPECT_EQ(pool.used, 5);
  EXPECT_EQ(table.count(), 0);
}

TEST_F(ChainedTable, CopiesShareTheChainedNodes) {
  NodeHashTable copy(table);
  EXPECT_NE(copy.buckets, table.buckets);
  EXPECT_EQ(copy.bits, 2u);
  EXPECT_EQ(copy.count(), 40);
  NodeHashTable assigned;
  assigned = table;
  assigned = assigned;
  EXPECT_EQ(assigned.count(), 40);
  copy.zero_buckets();
  EXPECT_EQ(copy.count(), 0);
  EXPECT_EQ(table.count(), 40);
}

}  // namespace
