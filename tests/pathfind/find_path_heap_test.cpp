// What find_path leaves on the heap, as the allocator sees it: every block it
// takes goes back through the form of operator delete that matches the form
// of operator new that took it, whichever allocation is refused; a refused
// call keeps the blocks of the last grid searched, no more and no fewer; and
// a call made while its thread ends leaves nothing behind.
//
// The program's own operator new and delete put a tag before every block
// saying which form took it (plain or array, and with what alignment) and how
// large it is. A block given back through another form is counted as a
// fault, and freed as its own form would; the blocks and bytes still held
// are counted; the n-th allocation from now can be refused.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "pathfind/find_path.h"

namespace {

struct Tag {
  void* raw;         // what malloc gave
  size_t bytes;      // what was asked for
  size_t alignment;  // 0 for the forms without one
  uint32_t array;    // taken by a new[] form
  uint32_t magic;
};
constexpr uint32_t tag_magic = 0x7a6b5c4d;

std::atomic<int64_t> live_blocks{0}, live_bytes{0}, wrong_forms{0}, fail_in{0};
char first_fault[160];

void* take(size_t bytes, size_t alignment, bool array) noexcept {
  if (fail_in.load() > 0 && fail_in.fetch_sub(1) == 1) return nullptr;
  const size_t align = alignment > alignof(std::max_align_t) ? alignment : alignof(std::max_align_t);
  char* const raw = static_cast<char*>(std::malloc(bytes + align + sizeof(Tag)));
  if (raw == nullptr) return nullptr;
  const uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + sizeof(Tag) + align - 1) & ~uintptr_t{align - 1};
  Tag* const tag = reinterpret_cast<Tag*>(at) - 1;
  *tag = Tag{raw, bytes, alignment, array, tag_magic};
  live_blocks += 1;
  live_bytes += static_cast<int64_t>(bytes);
  return reinterpret_cast<void*>(at);
}

void* take_or_throw(size_t bytes, size_t alignment, bool array) {
  void* const block = take(bytes, alignment, array);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void give(void* block, size_t alignment, bool array) noexcept {
  if (block == nullptr) return;
  Tag* const tag = static_cast<Tag*>(block) - 1;
  if (tag->magic != tag_magic) {
    std::fprintf(stderr, "operator delete of %p, a block no operator new handed out\n", block);
    std::abort();
  }
  if (tag->alignment != alignment || tag->array != (array ? 1u : 0u)) {
    if (wrong_forms.fetch_add(1) == 0) {
      std::snprintf(first_fault, sizeof first_fault, "%zu bytes from operator new%s (alignment %zu) given to operator delete%s (alignment %zu)",
                    tag->bytes, tag->array ? "[]" : "", tag->alignment, array ? "[]" : "", alignment);
    }
  }
  tag->magic = 0;
  live_blocks -= 1;
  live_bytes -= static_cast<int64_t>(tag->bytes);
  std::free(tag->raw);
}

}  // namespace

void* operator new(size_t n) { return take_or_throw(n, 0, false); }
void* operator new[](size_t n) { return take_or_throw(n, 0, true); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return take(n, 0, false); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return take(n, 0, true); }
void* operator new(size_t n, std::align_val_t a) { return take_or_throw(n, static_cast<size_t>(a), false); }
void* operator new[](size_t n, std::align_val_t a) { return take_or_throw(n, static_cast<size_t>(a), true); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return take(n, static_cast<size_t>(a), false);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return take(n, static_cast<size_t>(a), true);
}
void operator delete(void* p) noexcept { give(p, 0, false); }
void operator delete[](void* p) noexcept { give(p, 0, true); }
void operator delete(void* p, size_t) noexcept { give(p, 0, false); }
void operator delete[](void* p, size_t) noexcept { give(p, 0, true); }
void operator delete(void* p, std::align_val_t a) noexcept { give(p, static_cast<size_t>(a), false); }
void operator delete[](void* p, std::align_val_t a) noexcept { give(p, static_cast<size_t>(a), true); }
void operator delete(void* p, size_t, std::align_val_t a) noexcept { give(p, static_cast<size_t>(a), false); }
void operator delete[](void* p, size_t, std::align_val_t a) noexcept { give(p, static_cast<size_t>(a), true); }

namespace {

// A [width][height] grid of one cost everywhere (0: every cell blocked).
NumberArray<float> grid(int32_t width, int32_t height, float cost) {
  NumberArray<float> costs;
  costs.dimension(width, height);
  for (int32_t i = 0; i < width * height; ++i) costs.data[i] = cost;
  return costs;
}

// From the corner to the cell beside it: a path of two cells, which the
// result's own buffer holds, so the result takes no block.
int32_t step_call(const NumberArray<float>& costs) {
  NumberArray<float> result;
  return find_path(costs, result, 0.5f, 0, 0, 1, 0);
}

TEST(FindPathHeap, EveryBlockGoesBackByTheFormThatTookItWhicheverAllocationIsRefused) {
  // 1024 x 512 cells: every kept block is of 2 MB or more (the normalised
  // costs at 4 bytes a cell too) and so takes the aligned form; 16 x 16:
  // none does.
  const NumberArray<float> large = grid(1024, 512, 1.0f), small = grid(16, 16, 1.0f);
  struct Sequence {
    const char* what;
    const NumberArray<float>* before;  // searched first, or null for a new planner
    const NumberArray<float>& call;    // the call whose allocations are refused in turn
  };
  const Sequence sequences[] = {
      {"a new planner on the large grid", nullptr, large},
      {"the small grid after the large one", &large, small},
      {"the large grid after the small one", &small, large},
  };
  for (const Sequence& s : sequences) {
    for (int64_t k = 1;; ++k) {
      SCOPED_TRACE(testing::Message() << s.what << ", allocation " << k << " refused");
      find_path_release();
      const int64_t blocks = live_blocks.load();
      if (s.before != nullptr) {
        ASSERT_EQ(step_call(*s.before), 2);
      }
      fail_in = k;
      step_call(s.call);
      const bool refused = fail_in.exchange(0) == 0;
      find_path_release();
      ASSERT_EQ(wrong_forms.load(), 0) << "a block goes back by the form of operator delete that matches the "
                                          "operator new that took it: "
                                       << first_fault;
      ASSERT_EQ(live_blocks.load(), blocks) << "find_path_release gives back every block the planner took";
      if (!refused) break;
    }
  }
}

TEST(FindPathHeap, ARefusedCallKeepsTheBlocksOfTheLastGridSearched) {
  struct Refused {
    const char* what;
    int32_t width, height;
    float cost;
    int32_t sx, sy, gx, gy;
  };
  // Each on a grid of the other size, whose blocks would not be kept.
  const Refused refusals[] = {
      {"every cell blocked", 0, 0, 0.0f, 0, 0, 1, 0},
      {"start equal to goal", 0, 0, 1.0f, 1, 1, 1, 1},
      {"goal outside the grid", 0, 0, 1.0f, 0, 0, -1, 0},
  };
  for (const int32_t side : {64, 8}) {
    const int32_t other = side == 64 ? 8 : 64;
    const NumberArray<float> searched = grid(side, side, 1.0f);
    for (const Refused& r : refusals) {
      SCOPED_TRACE(testing::Message() << r.what << " on " << other << " a side after a search on " << side);
      const NumberArray<float> costs = grid(other, other, r.cost);
      NumberArray<float> result;
      find_path_release();
      ASSERT_EQ(step_call(searched), 2);
      const int64_t bytes = live_bytes.load();
      EXPECT_EQ(find_path(costs, result, 0.5f, r.sx, r.sy, r.gx, r.gy), 0);
      EXPECT_EQ(live_bytes.load() - bytes, 0) << "a refused call keeps the blocks of the last grid searched";
    }
  }
}

// Made by a thread before its first find_path call (or instead of it), so
// that it is destroyed after the thread's kept planner.
struct PlansAsTheThreadEnds {
  static std::atomic<int32_t> answer;
  ~PlansAsTheThreadEnds() {
    const NumberArray<float> costs = grid(64, 64, 1.0f);
    NumberArray<float> result;
    answer = find_path(costs, result, 0.5f, 0, 0, 63, 63);
  }
};
std::atomic<int32_t> PlansAsTheThreadEnds::answer{0};
thread_local PlansAsTheThreadEnds plans_as_the_thread_ends;

TEST(FindPathHeap, ACallAsTheThreadEndsLeavesNothingBehind) {
  for (const bool planned_before : {true, false}) {
    SCOPED_TRACE(planned_before ? "the thread searched before" : "the thread's first call");
    const int64_t blocks = live_blocks.load();
    PlansAsTheThreadEnds::answer = 0;
    std::thread([planned_before] {
      (void)&plans_as_the_thread_ends;
      if (planned_before) step_call(grid(16, 16, 1.0f));
    }).join();
    EXPECT_EQ(PlansAsTheThreadEnds::answer.load(), 127);
    EXPECT_EQ(live_blocks.load() - blocks, 0) << "a call as the thread ends frees what it takes";
  }
}

}  // namespace
