// The load budget: charges against bytes read, loads inside loads, the
// growable lists' and the raw blocks' charges, and the failure seam.
#include "runtime/core/load_budget.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "runtime/core/growable_array.h"

namespace {

constexpr LoadRule kTen{10, 100};
constexpr LoadRule kTwo{2, 1000};

TEST(LoadBudget, ChargesKeepWithinTheBytesReadAtTheRulesRate) {
  struct Case {
    int64_t read;
    int64_t charge;
    bool taken;
  };
  // Allowance = 10 x read + 100.
  const Case cases[] = {
      {0, 100, true}, {0, 101, false}, {5, 150, true}, {5, 151, false}, {0, 0, true}, {0, -50, true},
  };
  for (const Case& c : cases) {
    LoadScope scope(kTen);
    load_fund(c.read);
    EXPECT_EQ(load_charge(c.charge), c.taken) << c.read << " read, " << c.charge << " charged";
    EXPECT_EQ(scope.refused(), !c.taken);
    EXPECT_EQ(scope.budget().held(), c.taken ? c.charge : 0);
  }
}

TEST(LoadBudget, RefundsGiveRoomAgainAndNothingIsCountedOutsideALoad) {
  EXPECT_EQ(current_load_budget(), nullptr);
  EXPECT_TRUE(load_charge(int64_t{1} << 40));
  {
    LoadScope scope(kTen);
    EXPECT_TRUE(load_charge(100));
    EXPECT_FALSE(load_charge(1));
    load_refund(60);
    EXPECT_TRUE(load_charge(60));
    EXPECT_EQ(scope.budget().held(), 100);
    EXPECT_EQ(scope.budget().peak(), 100);
    EXPECT_STREQ(scope.refusal_reason(), "it needs more memory than its size allows");
  }
  EXPECT_EQ(current_load_budget(), nullptr);
}

// A load inside a load charges the outer budget; while it lasts the rule is
// the larger of the two in each part; when it ends the outer rule is back.
TEST(LoadBudget, ALoadInsideALoadChargesTheOuterBudget) {
  LoadScope outer(kTen);
  load_fund(1);  // 10
  {
    LoadScope inner(kTwo);
    EXPECT_EQ(&inner.budget(), &outer.budget());
    EXPECT_EQ(current_load_budget(), &outer.budget());
    load_fund(5);  // 50, at the outer rate
    EXPECT_EQ(outer.budget().allowance(), 10 + 50 + 1000);
    EXPECT_TRUE(load_charge(1060));
    EXPECT_FALSE(load_charge(1));
    EXPECT_TRUE(inner.refused());
    load_refund(1000);
  }
  load_fund(1);  // 10 more
  EXPECT_EQ(outer.budget().allowance(), 70 + 100);
  EXPECT_EQ(outer.budget().bytes_read(), 7);
  EXPECT_TRUE(load_charge(110));
  EXPECT_FALSE(load_charge(1));
}

// A refusal belongs to the scope in whose time it came: the outer load sees
// its inner load's refusal, a later inner load does not.
TEST(LoadBudget, EachScopeSeesTheRefusalsOfItsOwnTime) {
  LoadScope outer(kTen);
  {
    LoadScope first(kTen);
    EXPECT_FALSE(load_charge(1000));
    EXPECT_TRUE(first.refused());
  }
  LoadScope second(kTen);
  EXPECT_FALSE(second.refused());
  EXPECT_EQ(second.refusal_reason(), nullptr);
  EXPECT_TRUE(outer.refused());
}

// The seam refuses the k-th charge alone, as memory that ran out.
TEST(LoadBudget, TheSeamRefusesTheKthChargeAlone) {
  for (int64_t k = 1; k <= 4; ++k) {
    LoadScope scope(kTen);
    load_faults = {0, k};
    std::vector<bool> taken;
    for (int i = 0; i < 4; ++i) taken.push_back(load_charge(1));
    load_faults = {};
    for (int64_t i = 1; i <= 4; ++i) EXPECT_EQ(taken[static_cast<size_t>(i - 1)], i != k) << "k = " << k;
    EXPECT_STREQ(scope.refusal_reason(), "out of memory");
    EXPECT_EQ(scope.budget().held(), 3);
  }
}

// What each kind of block charges while it is held (what the allocator
// hands out for it), and that freeing it gives every byte back.
TEST(LoadBudget, BlocksAreChargedAtTheirHeldSizeAndGivenBackWhenFreed) {
  LoadScope scope(LoadRule{0, int64_t{1} << 20});
  const LoadBudget& budget = scope.budget();
  {
    GrowableArray<int32_t> plain(4, 8);
    ASSERT_TRUE(plain.try_reserve(3));
    EXPECT_EQ(budget.held(), load_held_size(plain.data));
    EXPECT_GE(budget.held(), 8 * 4);
    ASSERT_TRUE(plain.try_reserve(20));
    const int64_t plain_held = load_held_size(plain.data);
    EXPECT_GE(plain_held, 24 * 4);
    GrowableArray<std::vector<int>> objects(1, 2);
    ASSERT_TRUE(objects.try_reserve(1));
    EXPECT_EQ(budget.held(), plain_held + load_held_size(objects.data));
    GrowableArray<int32_t> moved(std::move(plain));
    EXPECT_EQ(budget.held(), plain_held + load_held_size(objects.data));
  }
  EXPECT_EQ(budget.held(), 0);
  // A one-byte block holds what the allocator's least block holds: three
  // words (24 bytes on a 64-bit machine, 12 on a 32-bit one).
  for (const size_t bytes : {size_t{1}, size_t{1000}, size_t{200000}}) {
    void* raw = load_allocate(bytes);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(budget.held(), load_held_size(raw)) << bytes;
    EXPECT_GE(budget.held(), static_cast<int64_t>(bytes == 1 ? 3 * sizeof(size_t) : bytes)) << bytes;
    raw = load_reallocate(raw, 2 * bytes);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(budget.held(), load_held_size(raw)) << bytes;
    load_release(raw);
    EXPECT_EQ(budget.held(), 0) << bytes;
  }
  {
    std::vector<int, LoadAllocator<int>> listed(100);
    EXPECT_EQ(budget.held(), load_held_size(listed.data()));
  }
  EXPECT_EQ(budget.held(), 0);
}

// Past the budget a list stays as it was, a raw block is null and a
// container throws std::bad_alloc.
TEST(LoadBudget, BlocksPastTheBudgetAreNotTaken) {
  LoadScope scope(LoadRule{0, 64});
  GrowableArray<int32_t> list(4, 8);
  ASSERT_TRUE(list.try_append(7));
  EXPECT_FALSE(list.try_reserve(64));
  EXPECT_EQ(list.capacity, 8);
  EXPECT_EQ(list.data[0], 7);
  EXPECT_EQ(load_allocate(40), nullptr);
  EXPECT_THROW((std::vector<int, LoadAllocator<int>>(64)), std::bad_alloc);
  EXPECT_EQ(scope.budget().held(), load_held_size(list.data));
}

}  // namespace
