// The load budget (see load_budget.h).
#include "runtime/core/load_budget.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

LoadFaults load_faults;

namespace {

thread_local LoadBudget* current_budget = nullptr;

constexpr int64_t kMostBytes = INT64_MAX / 4;

// a x b + c without passing kMostBytes; a, b, c >= 0.
int64_t capped_sum(int64_t a, int64_t b, int64_t c) {
  if (b > 0 && a > (kMostBytes - c) / b) return kMostBytes;
  return std::min(a * b + c, kMostBytes);
}

// A charged block's size sits in front of it, in a cell of malloc's alignment.
constexpr size_t kSizeCell = alignof(std::max_align_t);

}  // namespace

bool LoadBudget::charge(int64_t bytes) {
  if (++load_faults.charges == load_faults.refuse) {
    refuse(LoadRefusal::out_of_memory);
    return false;
  }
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
  funded_ = capped_sum(rule_.per_byte_read, bytes_read, funded_);
}

int64_t LoadBudget::allowance() const { return std::min(funded_ + rule_.constant, kMostBytes); }

LoadScope::LoadScope(const LoadRule& rule)
    : own_(rule), outer_(current_budget), outer_rule_(current_budget ? current_budget->rule_ : rule) {
  budget_ = outer_ ? outer_ : &own_;
  budget_->rule_ = {std::max(outer_rule_.per_byte_read, rule.per_byte_read), std::max(outer_rule_.constant, rule.constant)};
  refusals_before_ = budget_->refusals_;
  current_budget = budget_;
}

LoadScope::~LoadScope() {
  budget_->rule_ = outer_rule_;
  current_budget = outer_;
}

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

void* load_allocate(size_t bytes) {
  // The cell is charged with the block: it is memory the block holds.
  if (bytes > SIZE_MAX - kSizeCell || !load_charge(static_cast<int64_t>(bytes + kSizeCell))) return nullptr;
  auto* cell = static_cast<unsigned char*>(::operator new(bytes + kSizeCell, std::nothrow));
  if (!cell) {
    load_refund(static_cast<int64_t>(bytes + kSizeCell));
    load_out_of_memory();
    return nullptr;
  }
  *reinterpret_cast<size_t*>(cell) = bytes;
  return cell + kSizeCell;
}

void load_release(void* block) {
  if (!block) return;
  auto* cell = static_cast<unsigned char*>(block) - kSizeCell;
  load_refund(static_cast<int64_t>(*reinterpret_cast<size_t*>(cell) + kSizeCell));
  ::operator delete(cell);
}
