// The load budget (see load_budget.h).
#include "runtime/core/load_budget.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

LoadFaults load_faults;

namespace {

thread_local LoadBudget* current_budget = nullptr;

constexpr int64_t kMostBytes = INT64_MAX / 4;

// a x b + c without passing kMostBytes; a, b, c >= 0.
int64_t capped_sum(int64_t a, int64_t b, int64_t c) {
  // Divides instead of multiplying, so the test itself cannot overflow.
  if (b > 0 && a > (kMostBytes - c) / b) return kMostBytes;
  return std::min(a * b + c, kMostBytes);
}

thread_local const LoadLinesHeld* lines_held = nullptr;

// Each outermost load's number.
std::atomic<uint64_t> next_serial{1};

}  // namespace

// Numbers start at 1, leaving 0 for no load. An inner scope's unused own_ takes one too, so the
// numbers have gaps.
LoadBudget::LoadBudget(const LoadRule& rule) : rule_(rule), serial_(next_serial.fetch_add(1)) {}

void LoadBudget::settle(int64_t bytes) {
  held_ += bytes;
  peak_ = std::max(peak_, held_);
}

bool LoadBudget::charge(int64_t bytes) {
  // Counted before the compare, so the first charge is 1 and a refuse of 0 matches none.
  if (++load_faults.charges == load_faults.refuse) {
    refuse(LoadRefusal::out_of_memory);
    return false;
  }
  // With an allowance of 1000 and 900 held, 100 more fits and 101 does not. A shrinking block's
  // negative charge passes this test even when settle or a returning smaller rule has left held_
  // above the allowance.
  if (bytes > 0 && held_ > allowance() - bytes) {
    refuse(LoadRefusal::over_budget);
    return false;
  }
  held_ += bytes;
  peak_ = std::max(peak_, held_);
  return true;
}

void LoadBudget::fund(int64_t bytes_read) {
  if (bytes_read <= 0) return;
  bytes_read_ = std::min(bytes_read_ + bytes_read, kMostBytes);
  // Bytes are valued at the rate in force when they are read; a later change of rule does not
  // revalue them.
  funded_ = capped_sum(rule_.per_byte_read, bytes_read, funded_);
}

int64_t LoadBudget::allowance() const { return std::min(funded_ + rule_.constant, kMostBytes); }

LoadScope::LoadScope(const LoadRule& rule)
    : own_(rule), outer_(current_budget), outer_rule_(current_budget ? current_budget->rule_ : rule) {
  budget_ = outer_ ? outer_ : &own_;
  // An outer rule of {4, 1000} joined by {10, 500} gives {10, 1000}. For an outermost scope both
  // sides are the same rule.
  budget_->rule_ = {std::max(outer_rule_.per_byte_read, rule.per_byte_read), std::max(outer_rule_.constant, rule.constant)};
  refusals_before_ = budget_->refusals_;
  current_budget = budget_;
}

LoadScope::~LoadScope() {
  if (!outer_ && on_load_ended) on_load_ended(own_);
  budget_->rule_ = outer_rule_;
  // Restores the pointer saved at construction, so scopes must end in the reverse order of their
  // opening.
  current_budget = outer_;
}

// A LoadScope opened meanwhile finds no current budget and starts one of its own.
LoadSetAside::LoadSetAside() : budget_(current_budget) { current_budget = nullptr; }

LoadSetAside::~LoadSetAside() { current_budget = budget_; }

LoadLinesHeld::LoadLinesHeld(const LoadScope& scope) : scope_(scope), outer_(lines_held) { lines_held = this; }

LoadLinesHeld::~LoadLinesHeld() { lines_held = outer_; }

void LoadLinesHeld::let_go() const { let_go_ = true; }

// Only the innermost holder is asked: once it lets go, an outer one does not hold lines back until
// the inner one ends.
bool load_lines_held() { return lines_held && !lines_held->let_go_ && lines_held->scope_.refused(); }

const char* LoadScope::refusal_reason() const { return load_refusal_words(refusal()); }

const char* load_refusal_words(LoadRefusal refusal) {
  switch (refusal) {
    case LoadRefusal::none: return nullptr;
    case LoadRefusal::out_of_memory: return "out of memory";
    case LoadRefusal::over_budget: break;
  }
  return "it needs more memory than its size allows";
}

LoadRefusal load_last_refusal() {
  return current_budget ? current_budget->last_refusal() : LoadRefusal::out_of_memory;
}

LoadBudget* current_load_budget() { return current_budget; }

bool load_charge(int64_t bytes) { return current_budget == nullptr || current_budget->charge(bytes); }

void load_refund(int64_t bytes) {
  if (current_budget) current_budget->refund(bytes);
}

void load_fund(int64_t bytes_read) {
  if (current_budget) current_budget->fund(bytes_read);
}

void load_out_of_memory() {
  if (current_budget) current_budget->out_of_memory();
}

int64_t load_request_size(size_t bytes) {
  // The C library's chunk: the request and one size word, in steps of two
  // words, at least four words; usable is the chunk less its size word.
  // (A sanitizer's allocator hands out just the request; this is what the
  // C library would.)
  constexpr size_t word = sizeof(size_t);
  // Keeps the rounding below from wrapping.
  if (bytes > SIZE_MAX / 2) return kMostBytes;
  // With 8-byte words, 100 bytes give a chunk of 112 and 104 usable; 10 bytes give the least
  // chunk, 32, and 24 usable.
  size_t chunk = (bytes + word + 2 * word - 1) / (2 * word) * (2 * word);
  if (chunk < 4 * word) chunk = 4 * word;
  return static_cast<int64_t>(chunk - word);
}

int64_t load_held_size(const void* block) {
  return block ? load_request_size(malloc_usable_size(const_cast<void*>(block))) : 0;
}

bool load_take(size_t bytes) { return load_charge(load_request_size(bytes)); }

void load_taken(const void* block, size_t bytes) {
  if (!current_budget) return;
  if (!block) {
    current_budget->refund(load_request_size(bytes));
    current_budget->out_of_memory();
    return;
  }
  // If 100 bytes were charged as 104 and the block holds 120, the other 16 are added here.
  current_budget->settle(load_held_size(block) - load_request_size(bytes));
}

void load_given_back(const void* block) {
  if (current_budget && block) current_budget->refund(load_held_size(block));
}

void* load_allocate(size_t bytes) {
  if (!load_take(bytes)) return nullptr;
  // A realloc of 0 bytes may answer null, which would look like a failure; 0 and 1 byte are
  // charged alike.
  void* block = growable_realloc(nullptr, bytes > 0 ? bytes : 1);
  load_taken(block, bytes);
  return block;
}

void* load_reallocate(void* block, size_t bytes) {
  if (!block) return load_allocate(bytes);
  // Only the difference is charged: from 104 held to a request of 200 it is 96, and negative when
  // shrinking. The old size is read now because the block may be gone after the realloc.
  const int64_t more = load_request_size(bytes) - load_held_size(block);
  if (!load_charge(more)) return nullptr;
  void* moved = growable_realloc(block, bytes > 0 ? bytes : 1);
  if (!moved) {
    // The old block is still there and stays charged, so only the difference is undone; a negative
    // one is added back.
    load_refund(more);
    load_out_of_memory();
    return nullptr;
  }
  if (current_budget) current_budget->settle(load_held_size(moved) - load_request_size(bytes));
  return moved;
}

void load_release(void* block) {
  if (!block) return;
  // Must come before the free, since the size is read from the block itself.
  load_given_back(block);
  std::free(block);
}

uint64_t load_serial() { return current_budget ? current_budget->serial() : 0; }
