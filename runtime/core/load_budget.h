// The load budget: what one load may hold, in proportion to what it read.
//
// Every reader of an untrusted file (picture, model, world, INI document,
// line file) opens a LoadScope with its LoadRule for the length of its load.
// While the scope lives, its budget is this thread's current one, and:
//
// - every byte the load reads funds it: `stream_read` and the other stream
//   reads call `load_fund` with the bytes they delivered, and the budget
//   allows its rule's `per_byte_read` bytes for each. A file only named
//   (looked up, measured, its header read) funds nothing beyond the bytes
//   taken from it;
// - every block the load takes is charged to it where the memory is taken,
//   and given back where it is freed: GrowableArray's growth and release,
//   the picture buffers, `load_allocate` and `LoadAllocator`. A charge that
//   would pass the budget is refused, the block is not taken, and the
//   caller answers as when memory runs out.
//
// So at every moment of a load
//
//     held bytes <= per_byte_read x bytes read + constant
//
// where held bytes are those taken less those given back since the load
// began (a block freed that an earlier load took gives room, as it gives
// memory back). A scope opened while another is current joins it: a world's
// models and pictures, and the INI text and folder listings it reads,
// charge and fund the world's budget. While the inner load lasts, the rule
// is the larger of the two in each part (a picture decoded for a world has
// the picture's constant, its bytes fund at the world's rate); when it
// ends, the outer rule is back, and what the inner load kept counts
// against it. Without a current budget (a program building a mesh, a save)
// charges always succeed and nothing is counted.
//
// How to charge it from new code:
// - a load: `LoadScope scope(MY_READER_RULE);` at its entry; on failure,
//   `scope.refusal_reason()` (null when nothing was refused) is the reason
//   for its one line, can't load "<name>": <reason>;
// - a block whose size the owner keeps: `if (!load_charge(n)) fail;` before
//   taking it, `load_refund(n)` when it is freed, and `load_refund(n)` plus
//   `load_out_of_memory()` when the system refused it after the charge;
// - a block whose size the owner does not keep (a library's allocations):
//   `load_allocate` and `load_release`;
// - a standard container a load fills: `LoadAllocator<T>`, which throws
//   std::bad_alloc when a charge is refused; the load catches it at its
//   entry and fails with its line.
// Within a load, grow only with the fallible forms (try_reserve,
// try_append): the others end the program when a charge is refused.
//
// The allocation-failure test's seam is `load_faults`: it refuses the k-th
// charge as if memory had run out.
//
// One budget per thread: the network thread never sees the main thread's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// What one reader's load may hold: `per_byte_read` bytes for every byte it
// read, plus `constant` bytes.
struct LoadRule {
  int64_t per_byte_read;
  int64_t constant;
};

enum class LoadRefusal : uint8_t { none, over_budget, out_of_memory };

class LoadBudget {
 public:
  explicit LoadBudget(const LoadRule& rule) : rule_(rule) {}
  LoadBudget(const LoadBudget&) = delete;
  LoadBudget& operator=(const LoadBudget&) = delete;

  // Takes `bytes` when they fit (true); else refuses them (false), counted
  // as over the budget, or as out of memory when the seam says so.
  bool charge(int64_t bytes);
  void refund(int64_t bytes) { held_ -= bytes; }
  // `bytes_read` more bytes read, at the rule's rate.
  void fund(int64_t bytes_read);
  // The system refused a block after its charge succeeded.
  void out_of_memory() { refuse(LoadRefusal::out_of_memory); }

  int64_t held() const { return held_; }
  int64_t peak() const { return peak_; }
  int64_t bytes_read() const { return bytes_read_; }
  // What the budget allows now: the funding and the constant.
  int64_t allowance() const;
  const LoadRule& rule() const { return rule_; }
  // The last refusal and how many there were.
  LoadRefusal last_refusal() const { return last_refusal_; }
  int64_t refusals() const { return refusals_; }

 private:
  friend class LoadScope;
  void refuse(LoadRefusal why) {
    last_refusal_ = why;
    ++refusals_;
  }

  LoadRule rule_;  // the larger parts of the open scopes' rules
  int64_t funded_ = 0;
  int64_t bytes_read_ = 0;
  int64_t held_ = 0;
  int64_t peak_ = 0;
  int64_t refusals_ = 0;
  LoadRefusal last_refusal_ = LoadRefusal::none;
};

// One reader's load: opens a budget and makes it current, or joins the
// current one with its own rule until it ends.
class LoadScope {
 public:
  explicit LoadScope(const LoadRule& rule);
  ~LoadScope();
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;

  LoadBudget& budget() { return *budget_; }
  const LoadBudget& budget() const { return *budget_; }
  // The last refusal of this scope's time; none when there was none.
  LoadRefusal refusal() const { return refused() ? budget_->last_refusal_ : LoadRefusal::none; }
  bool refused() const { return budget_->refusals_ != refusals_before_; }
  // Why, as its load's line says it ("out of memory", "it needs more memory
  // than its size allows"); null when nothing was refused.
  const char* refusal_reason() const;

 private:
  LoadBudget own_;
  LoadBudget* budget_;
  LoadBudget* outer_;
  LoadRule outer_rule_;
  int64_t refusals_before_;
};

// This thread's current budget, null outside every load.
LoadBudget* current_load_budget();

// The current budget's charge (true without one), refund, funding and
// refusal by the system.
bool load_charge(int64_t bytes);
void load_refund(int64_t bytes);
void load_fund(int64_t bytes_read);
void load_out_of_memory();

// A charged block of `bytes` (malloc's alignment), null when refused; its
// size is kept in a cell in front of it (charged too), so `load_release`
// refunds it.
void* load_allocate(size_t bytes);
void load_release(void* block);

// The current budget's last refusal (out of memory without a budget: only
// the system refuses then), and a refusal's words as a load's line says
// them: "out of memory", "it needs more memory than its size allows".
LoadRefusal load_last_refusal();
const char* load_refusal_words(LoadRefusal refusal);

// A standard allocator charging the current budget.
template <class T>
struct LoadAllocator {
  using value_type = T;
  LoadAllocator() = default;
  template <class U>
  LoadAllocator(const LoadAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T) || !load_charge(static_cast<int64_t>(n * sizeof(T)))) throw std::bad_alloc();
    T* block = static_cast<T*>(::operator new(n * sizeof(T), std::nothrow));
    if (block) return block;
    load_refund(static_cast<int64_t>(n * sizeof(T)));
    load_out_of_memory();
    throw std::bad_alloc();
  }
  void deallocate(T* block, size_t n) noexcept {
    load_refund(static_cast<int64_t>(n * sizeof(T)));
    ::operator delete(block);
  }
  template <class U>
  bool operator==(const LoadAllocator<U>&) const noexcept {
    return true;
  }
};

// The allocation-failure test's seam. Every charge made while a budget is
// current is numbered (`charges` counts them; the test sets it to 0); the
// one numbered `refuse` is refused as if memory had run out, and no other.
// 0 refuses none. Main thread only.
struct LoadFaults {
  int64_t charges = 0;
  int64_t refuse = 0;
};
extern LoadFaults load_faults;
