// FixedDeque<T>: a list of fixed capacity in a circular store, changed at
// either end in constant time and at any position by one rebuild.
//
// Logical position i lies in slot head + i (wrapping at capacity). head equal
// to tail means empty when `empty` is set and full otherwise. An insertion or
// removal inside the list rebuilds it in logical order in the second store,
// `spare`, swaps the two stores and leaves the list starting at slot 0, so the
// list never allocates after set_up. The stores are kept from one set_up to
// the next while they hold its slots.
#pragma once

#include <cstdint>

#include "pathfind/allocate_array.h"

template <class T>
class FixedDeque {
 public:
  FixedDeque() = default;
  FixedDeque(const FixedDeque&) = delete;
  FixedDeque& operator=(const FixedDeque&) = delete;
  virtual ~FixedDeque() { release(); }

  // An empty list of `slots` slots, in the stores it has when they hold that
  // many, else in two stores allocated anew (none for 0: both are freed).
  // Answers 0 when the stores cannot be had, and the list is then of
  // capacity 0 without stores.
  int32_t set_up(uint32_t slots) {
    capacity = head = tail = 0;
    empty = 1;
    if (slots == 0) {
      release();
      return 1;
    }
    // Each store keeps its own size: after a failure the two can differ, and
    // the size decides how a store is freed.
    if (!fit_array(items, held, slots) || !fit_array(spare, spare_held, slots)) {
      release();
      return 0;
    }
    capacity = slots;
    return 1;
  }

  uint32_t count() const {
    if (empty) return 0;
    return head < tail ? tail - head : tail + capacity - head;
  }
  bool full() const { return count() == capacity; }

  // The element at a logical position below count().
  T& element_at(uint32_t position) { return items[slot_of(position)]; }
  const T& element_at(uint32_t position) const { return items[slot_of(position)]; }

  // Adds at the end; a full list stays as it is.
  void append(const T& element) {
    if (full()) return;
    items[tail] = element;
    tail = next(tail);
    empty = 0;
  }

  // Takes the element at the end; an empty list answers T{}.
  T remove_last() {
    if (empty) return T{};
    tail = previous(tail);
    if (tail == head) empty = 1;
    return items[tail];
  }

  // Inserts before the element at `position` (0 .. count); 1 = inserted.
  int32_t insert_at(uint32_t position, const T& element) {
    const uint32_t n = count();
    if (position > n || n == capacity) return 0;
    const uint32_t slot = slot_of(position);
    if (slot == tail) {
      append(element);
    } else if (slot == head) {
      head = previous(head);
      items[head] = element;
    } else {
      uint32_t to = 0;
      for (uint32_t i = 0; i < position; ++i) spare[to++] = element_at(i);
      spare[to++] = element;
      for (uint32_t i = position; i < n; ++i) spare[to++] = element_at(i);
      swap_stores(n + 1);
    }
    empty = 0;
    return 1;
  }

  // Removes the element at `position` (0 .. count - 1); 1 = removed.
  int32_t remove_at(uint32_t position) {
    const uint32_t n = count();
    if (position >= n) return 0;
    const uint32_t slot = slot_of(position);
    if (slot == previous(tail)) {
      remove_last();
    } else if (slot == head) {
      head = next(head);
      if (head == tail) empty = 1;
    } else {
      uint32_t to = 0;
      for (uint32_t i = 0; i < n; ++i) {
        if (i != position) spare[to++] = element_at(i);
      }
      swap_stores(n - 1);
    }
    return 1;
  }

  // Empties the list; the stores stay.
  void clear() {
    head = tail = 0;
    empty = 1;
  }

  T* items = nullptr;
  T* spare = nullptr;
  uint32_t capacity = 0;
  uint32_t head = 0;
  uint32_t tail = 0;
  uint8_t empty = 1;

 private:
  uint32_t slot_of(uint32_t position) const {
    const uint32_t room = capacity - head;  // slots from head to the end of the store
    return position < room ? head + position : position - room;
  }
  uint32_t next(uint32_t slot) const { return slot + 1 == capacity ? 0 : slot + 1; }
  uint32_t previous(uint32_t slot) const { return slot == 0 ? capacity - 1 : slot - 1; }

  // spare holds the list of `n` elements from slot 0: make it the store.
  void swap_stores(uint32_t n) {
    T* const old = items;
    items = spare;
    spare = old;
    const uint64_t old_held = held;
    held = spare_held;
    spare_held = old_held;
    head = 0;
    tail = n == capacity ? 0 : n;
    empty = n == 0;
  }

  void release() {
    free_array(items, held);
    free_array(spare, spare_held);
    capacity = head = tail = 0;
    empty = 1;
  }

  uint64_t held = 0, spare_held = 0;  // slots `items` and `spare` have room for
};
