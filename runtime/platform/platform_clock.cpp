/*
 * Ticks and sleeps come from CLOCK_MONOTONIC, which setting the wall clock doesn't move, or from a
 * counter in memory. One flag picks the source for both.
 */
#include "runtime/platform/platform_clock.h"

#include <atomic>
#include <ctime>

namespace {

uint64_t monotonic_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// Set during static initialization too, so ticks have a zero point before platform_clock_start
// moves it.
uint64_t start_ns = monotonic_ns();

// Fake clock state; atomics because the network thread may sleep too.
std::atomic<bool> fake = false;
std::atomic<uint64_t> fake_now_ns = 0;
uint64_t fake_step_ns = 0;

std::vector<uint64_t>& fake_sleeps() {
  static std::vector<uint64_t>* sleeps = new std::vector<uint64_t>;  // outlives static destructors
  return *sleeps;
}

}  // namespace

void platform_clock_start() { start_ns = monotonic_ns(); }

uint32_t platform_ticks_ms() {
  // fetch_add answers the value before the step: from 5 ms with 500 us steps, readings give 5, 5,
  // 6.
  if (fake) return static_cast<uint32_t>(fake_now_ns.fetch_add(fake_step_ns) / 1000000u);
  return static_cast<uint32_t>((monotonic_ns() - start_ns) / 1000000u);
}

void platform_sleep_ns(uint64_t ns) {
  if (fake) {
    fake_sleeps().push_back(ns);
    fake_now_ns += ns;
    return;
  }
  // tv_nsec must stay below a second: 1500000000 ns becomes 1 s and 500000000 ns.
  timespec t{static_cast<time_t>(ns / 1000000000u), static_cast<long>(ns % 1000000000u)};
  nanosleep(&t, nullptr);
}

void platform_use_fake_clock(uint32_t start_ms, uint32_t step_us_per_read) {
  fake_now_ns = static_cast<uint64_t>(start_ms) * 1000000u;
  fake_step_ns = static_cast<uint64_t>(step_us_per_read) * 1000u;
  fake_sleeps().clear();
  // Set last, so a thread leaving the real clock finds the start and step in place.
  fake = true;
}

void platform_use_real_clock() { fake = false; }

void platform_advance_fake_clock_us(uint64_t us) { fake_now_ns += us * 1000u; }

const std::vector<uint64_t>& platform_fake_sleeps_ns() { return fake_sleeps(); }
