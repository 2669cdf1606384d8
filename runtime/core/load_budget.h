// The load budget: what one load may hold, in proportion to what it took
// from storage.
//
// Every reader of an untrusted file (picture, model, world, INI document,
// line file, sound) opens a LoadScope with its LoadRule for the length of
// its load, before it resolves the name it was given. While the scope
// lives, its budget is this thread's current one, and:
//
// - every byte the load takes from storage funds it: a stream's reads
//   (file_stream.h) fund the bytes they deliver the first time they deliver
//   them, and the budget allows its rule's `per_byte_read` bytes for each.
//   A file only named (looked up, measured, its header read) funds nothing
//   beyond the bytes taken from it. A member of the program's archive funds
//   with its stored bytes as they are read from the archive; the block they
//   unpack to funds nothing more, and a load unpacks a member once;
// - every block the load takes is charged to it at the size the allocator
//   hands out (its usable size), where the memory is taken, and given back
//   where it is freed: GrowableArray's blocks, `load_allocate` and
//   `LoadAllocator`, and every block a reader takes for itself through
//   `load_take`/`load_taken` (strings, pictures, libpng's memory, the
//   unpacked member). A charge that would pass the budget is refused, the
//   block is not taken, and the caller answers as when memory runs out.
//
// So at every moment of a load
//
//     held bytes <= per_byte_read x bytes taken from storage + constant
//
// where held bytes are those taken less those given back since the load
// began. A scope opened while another is current joins it: a world's
// models and pictures, and the INI text and folder listings it reads,
// charge and fund the world's budget. While the inner load lasts, the rule
// is the larger of the two in each part (a picture decoded for a world has
// the picture's constant, its bytes fund at the world's rate); when it
// ends, the outer rule is back, and what the inner load kept counts
// against it. Without a current budget (a program building a mesh, a save)
// charges always succeed and nothing is counted.
//
// How to charge it from new code:
// - a load: `LoadScope scope(MY_READER_RULE);` at its entry, before its
//   name is resolved; on failure, `scope.refusal_reason()` (null when
//   nothing was refused) is the reason for its one line, can't load
//   "<name>": <why>;
// - a block: `load_allocate`, `load_reallocate` and `load_release`, or for a
//   block another part frees (a String's buffer) `load_take(n)` before it
//   is taken, `load_taken(block, n)` once it is there (or null), and
//   `load_given_back(block)` before it is freed;
// - a standard container a load fills: `LoadAllocator<T>`, which throws
//   std::bad_alloc when a charge is refused; such a load catches it at its
//   entry and fails with its line.
// Within a load, grow only in ways that answer a refusal (GrowableArray's
// try_ forms, the blocks above, a LoadAllocator container caught at the
// load's entry): GrowableArray's reserve and append, and a String's own
// growth, end the program when memory is refused.
//
// A block kept past the load that took it (the resolver's unpacked member)
// gives back only to that load: freed during a later load, it gives that
// load no room (`load_serial`).
//
// The allocation-failure test's seam is `load_faults`: it refuses the k-th
// charge as if memory had run out.
//
// What a place held before a load into it (a model's slot, emptied once
// the name is resolved) was another load's: freed inside a LoadSetAside,
// its blocks give the load no room.
//
// One budget per thread: the network thread never sees the main thread's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
  explicit LoadBudget(const LoadRule& rule);
  LoadBudget(const LoadBudget&) = delete;
  LoadBudget& operator=(const LoadBudget&) = delete;

  // Takes `bytes` when they fit (true); else refuses them (false), counted
  // as over the budget, or as out of memory when the seam says so.
  bool charge(int64_t bytes);
  // Bytes held that were not asked for (the allocator's rounding of a
  // block already taken): counted, never refused.
  void settle(int64_t bytes);
  // Gives back no more than the load holds: a block another load took,
  // freed during this one, gives it no room.
  void refund(int64_t bytes) { held_ = bytes < held_ ? held_ - bytes : 0; }
  // `bytes_read` more bytes read, at the rule's rate.
  void fund(int64_t bytes_read);
  // The system refused a block after its charge succeeded.
  void out_of_memory() { refuse(LoadRefusal::out_of_memory); }

  int64_t held() const { return held_; }
  int64_t peak() const { return peak_; }
  uint64_t serial() const { return serial_; }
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
  uint64_t serial_;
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

// While it lives there is no current budget: what is freed then was
// another load's and gives the current one nothing.
class LoadSetAside {
 public:
  LoadSetAside();
  ~LoadSetAside();
  LoadSetAside(const LoadSetAside&) = delete;
  LoadSetAside& operator=(const LoadSetAside&) = delete;

 private:
  LoadBudget* budget_;
};

// A load that says in its own line what its inner loads were refused (a
// world, of its models and pictures): while this lives, once the scope's
// budget has refused memory, the failure lines of the loads inside it are
// held back (load_lines_held); `let_go` before the load's own line.
class LoadLinesHeld {
 public:
  explicit LoadLinesHeld(const LoadScope& scope);
  ~LoadLinesHeld();
  LoadLinesHeld(const LoadLinesHeld&) = delete;
  LoadLinesHeld& operator=(const LoadLinesHeld&) = delete;
  void let_go() const;

 private:
  const LoadScope& scope_;
  const LoadLinesHeld* outer_;
  mutable bool let_go_ = false;
  friend bool load_lines_held();
};

// Whether a load's failure line is held back now (LoadLinesHeld).
bool load_lines_held();

// This thread's current budget, null outside every load.
LoadBudget* current_load_budget();

// The current budget's charge (true without one), refund, funding and
// refusal by the system.
bool load_charge(int64_t bytes);
void load_refund(int64_t bytes);
void load_fund(int64_t bytes_read);
void load_out_of_memory();

// The blocks of loads and of the growable lists are taken and resized
// here (realloc of null takes a new block); a test may put a counting or
// refusing realloc here.
inline void* (*growable_realloc)(void* block, size_t bytes) = [](void* block, size_t bytes) {
  return std::realloc(block, bytes);
};

// What a block holds: its usable size, as the C library's allocator hands
// it out (at least what that allocator would hand out for its size), and
// what a request of `bytes` is expected to hold before it is taken.
int64_t load_held_size(const void* block);
int64_t load_request_size(size_t bytes);

// A block taken by another part (a String's buffer, an aligned picture):
// `load_take` charges what a request of `bytes` holds before it is taken
// (false: refused, take nothing); `load_taken` settles the charge once the
// block is there (null: the system refused it, the charge goes back);
// `load_given_back` gives a block's bytes back before it is freed.
bool load_take(size_t bytes);
void load_taken(const void* block, size_t bytes);
void load_given_back(const void* block);

// A charged block of `bytes` (malloc's alignment), null when refused; freed
// with load_release. load_reallocate resizes one (null: refused, the block
// as it was; a null block takes a new one).
void* load_allocate(size_t bytes);
void* load_reallocate(void* block, size_t bytes);
void load_release(void* block);

// Which load is current: a number of its own for each outermost load, 0
// outside every load.
uint64_t load_serial();

// A T in a charged block of its own (null when refused, as load_allocate);
// ended and freed by load_delete. `LoadOwned<T>` holds one.
template <class T, class... Args>
T* load_new(Args&&... args) {
  static_assert(alignof(T) <= alignof(std::max_align_t));
  void* block = load_allocate(sizeof(T));
  return block ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}
template <class T>
void load_delete(T* object) {
  if (!object) return;
  object->~T();
  load_release(object);
}
template <class T>
struct LoadDelete {
  void operator()(T* object) const { load_delete(object); }
};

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
    void* block = n <= SIZE_MAX / sizeof(T) ? load_allocate(n * sizeof(T)) : nullptr;
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) noexcept { load_release(block); }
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

// The tests' seam on what a load took: called with each load's budget as
// its outermost scope ends (main thread only).
inline void (*on_load_ended)(const LoadBudget& budget) = nullptr;
